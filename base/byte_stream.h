// Byte streams: the interface the HTTP pieces copy documents through, and the
// null, file, memory and string streams and the stream adapters. A stream may
// answer "would block" and announce readiness through SignalEvent; memory and
// file streams never block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/sigslot.h"

namespace netbase {

enum StreamState { SS_CLOSED = 0, SS_OPENING = 1, SS_OPEN = 2 };
enum StreamResult { SR_ERROR = 0, SR_SUCCESS = 1, SR_BLOCK = 2, SR_EOS = 3 };
enum StreamEvent { SE_OPEN = 1, SE_READ = 2, SE_WRITE = 4, SE_CLOSE = 8 };

class StreamInterface {
public:
    virtual ~StreamInterface() = default;

    virtual StreamState GetState() const = 0;
    // `read`/`written` and `error` may be null.
    virtual StreamResult Read(void* buffer, size_t length, size_t* read, int* error) = 0;
    virtual StreamResult Write(const void* data, size_t length, size_t* written, int* error) = 0;
    virtual void Close() = 0;
    // False when the size is unknown.
    virtual bool GetSize(size_t* size) const = 0;
    // Whether the stream can take that much.
    virtual bool ReserveSize(size_t size) = 0;
    virtual bool Rewind() = 0;

    // Writes until everything is written or a write does not succeed; returns
    // the last result, with the total written.
    StreamResult WriteFully(const void* data, size_t length, size_t* written, int* error);
    // One line without its newline (a carriage return stays); success when the
    // line is not empty, else the result of the read that ended it.
    StreamResult ReadTextLine(std::string* line);
    // Copies source to sink through the buffer until end of stream (returning
    // the last result) or an error or would-block (returned at once).
    static StreamResult Pump(StreamInterface* source, char* buffer, size_t buffer_size, StreamInterface* sink);

    // (stream, event flags, error)
    sigslot::signal3<StreamInterface*, int, int> SignalEvent;
};

// Always open; reads fail, writes swallow everything.
class NullStream : public StreamInterface {
public:
    StreamState GetState() const override { return SS_OPEN; }
    StreamResult Read(void* buffer, size_t length, size_t* read, int* error) override;
    StreamResult Write(const void* data, size_t length, size_t* written, int* error) override;
    void Close() override {}
    bool GetSize(size_t* size) const override;
    bool ReserveSize(size_t) override { return true; }
    bool Rewind() override { return false; }
};

// A file through the C runtime. Paths are UTF-8 and used as they are.
class FileStream : public StreamInterface {
public:
    FileStream() = default;
    ~FileStream() override;

    virtual bool Open(const std::string& path, const char* mode);
    // The share flag has no counterpart here and is ignored.
    virtual bool OpenShare(const std::string& path, const char* mode, int share_flag);
    virtual bool DisableBuffering();

    StreamState GetState() const override { return file_ ? SS_OPEN : SS_CLOSED; }
    StreamResult Read(void* buffer, size_t length, size_t* read, int* error) override;
    StreamResult Write(const void* data, size_t length, size_t* written, int* error) override;
    void Close() override;
    bool GetSize(size_t* size) const override;
    bool ReserveSize(size_t) override { return true; }
    bool Rewind() override { return SetPosition(0); }

    bool SetPosition(uint64_t offset);
    bool GetPosition(uint64_t* offset) const;
    bool Flush();
    static bool GetSizeOfPath(const std::string& path, size_t* size);

private:
    FILE* file_ = nullptr;
};

// Bytes in memory, growing as they are written.
class MemoryStream : public StreamInterface {
public:
    // Room ReserveSize grants at most at once: a size announced by a peer must
    // not decide how much is allocated. Writes still grow the buffer as data
    // actually arrives.
    static constexpr size_t kMaxReserve = 1 << 20;

    MemoryStream() = default;
    explicit MemoryStream(const char* text);
    MemoryStream(const void* data, size_t length);
    ~MemoryStream() override = default;

    StreamState GetState() const override { return SS_OPEN; }
    StreamResult Read(void* buffer, size_t length, size_t* read, int* error) override;
    StreamResult Write(const void* data, size_t length, size_t* written, int* error) override;
    void Close() override {}
    bool GetSize(size_t* size) const override;
    bool ReserveSize(size_t size) override;
    bool Rewind() override;

    bool SetPosition(size_t offset);
    size_t GetPosition() const { return position_; }
    // Replaces the contents with a copy; a position past the new end moves to it.
    void SetContents(const void* data, size_t length);

    const char* GetBuffer() const { return buffer_.get(); }
    size_t GetLength() const { return length_; }
    size_t GetCapacity() const { return capacity_; }

private:
    bool Grow(size_t capacity);

    size_t capacity_ = 0;
    std::unique_ptr<char[]> buffer_;
    size_t length_ = 0;
    size_t position_ = 0;
};

// Reads from and appends to a caller's string (not owned).
class StringStream : public StreamInterface {
public:
    explicit StringStream(std::string* text);
    // Read-only.
    explicit StringStream(const std::string& text);

    StreamState GetState() const override { return SS_OPEN; }
    StreamResult Read(void* buffer, size_t length, size_t* read, int* error) override;
    StreamResult Write(const void* data, size_t length, size_t* written, int* error) override;
    void Close() override {}
    bool GetSize(size_t* size) const override;
    bool ReserveSize(size_t size) override;
    bool Rewind() override;

private:
    std::string* text_;
    size_t read_position_ = 0;
    bool read_only_;
};

// A stream in front of another, owned one, whose events it passes on as its own.
class StreamAdapterInterface : public StreamInterface, public sigslot::has_slots {
public:
    // Takes ownership of `stream` (may be null).
    explicit StreamAdapterInterface(StreamInterface* stream);
    ~StreamAdapterInterface() override;

    StreamState GetState() const override;
    StreamResult Read(void* buffer, size_t length, size_t* read, int* error) override;
    StreamResult Write(const void* data, size_t length, size_t* written, int* error) override;
    void Close() override;
    bool GetSize(size_t* size) const override;
    bool ReserveSize(size_t size) override;
    bool Rewind() override;

    // Deletes the current stream and takes ownership of `stream`.
    void Attach(StreamInterface* stream);
    // Hands the stream back to the caller, who then owns it.
    StreamInterface* Detach();

protected:
    virtual void OnEvent(StreamInterface* stream, int events, int error);
    StreamInterface* stream() const { return stream_.get(); }

private:
    std::unique_ptr<StreamInterface> stream_;
};

// Copies every byte read from or written to the source into a tap stream,
// until the tap first fails; the source's results are unchanged.
class StreamTap : public StreamAdapterInterface {
public:
    // Takes ownership of both.
    StreamTap(StreamInterface* source, StreamInterface* tap);
    ~StreamTap() override;

    StreamResult Read(void* buffer, size_t length, size_t* read, int* error) override;
    StreamResult Write(const void* data, size_t length, size_t* written, int* error) override;

    StreamResult TapResult(int* error) const;
    // Hands the tap back to the caller, who then owns it.
    StreamInterface* DetachTap();

private:
    std::unique_ptr<StreamInterface> tap_;
    StreamResult tap_result_ = SR_SUCCESS;
    int tap_error_ = 0;
};

// Hands every successful read and write to the data logger.
class LoggingAdapter : public StreamAdapterInterface {
public:
    LoggingAdapter(StreamInterface* stream, int level, const std::string& label, bool hex_mode);

    StreamResult Read(void* buffer, size_t length, size_t* read, int* error) override;
    StreamResult Write(const void* data, size_t length, size_t* written, int* error) override;

private:
    int level_;
    std::string label_;
    bool hex_mode_;
};

}  // namespace netbase
