// What the song list asks of its background tag reader.
#pragma once

#include "core/media_list.h"

namespace orvo::ui {

// Reads the tags of rows in the background, one item at a time.
class IRowReader {
public:
    virtual ~IRowReader() = default;
    virtual void Bind(IMediaList* list) = 0;
    // At the back of the queue, once.
    virtual void Enqueue(int row) = 0;
    // The row is going; later rows move up.
    virtual void Forget(int row) = 0;
    // Rows at or past count are gone.
    virtual void Trim(int count) = 0;
};

}  // namespace orvo::ui
