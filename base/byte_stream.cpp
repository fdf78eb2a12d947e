/*
 * Moves bytes through memory, files and strings behind one Read/Write contract, in which a success
 * may cover fewer bytes than were asked for. The shared helpers at the top loop over single calls
 * to write a whole buffer, read a line or copy a stream, and stop at the first result that is not
 * success. Adapters own the stream they wrap, send calls down to it and pass its events up as
 * their own. The tap and the logger act only on the bytes that the inner call reports as moved.
 */
#include "base/byte_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/logging.h"

namespace netbase {

namespace {
void Set(size_t* out, size_t v) {
    if (out) *out = v;
}
void Set(int* out, int v) {
    if (out) *out = v;
}
}  // namespace

// ---- StreamInterface ------------------------------------------------------

StreamResult StreamInterface::WriteFully(const void* data, size_t length, size_t* written, int* error) {
    const char* p = static_cast<const char*>(data);
    size_t total = 0;
    StreamResult result = SR_SUCCESS;
    // A write may take only part of the data, so each turn offers the rest. A length of zero makes
    // no call at all and succeeds.
    while (total < length) {
        size_t n = 0;
        result = Write(p + total, length - total, &n, error);
        if (result != SR_SUCCESS) break;
        total += n;
    }
    // Set after a failure too: on SR_BLOCK the caller needs the total to know where to resume.
    Set(written, total);
    return result;
}

StreamResult StreamInterface::ReadTextLine(std::string* line) {
    line->clear();
    StreamResult result = SR_SUCCESS;
    for (;;) {
        char c;
        result = Read(&c, 1, nullptr, nullptr);
        if (result != SR_SUCCESS) break;
        if (c == '\n') break;
        line->push_back(c);
    }
    // A last line without a newline still counts as success, and the next call reports the end. A
    // blank line also returns SR_SUCCESS, from the read that delivered its newline, so callers
    // tell it from the end of the stream by the result and not by the empty string.
    if (!line->empty()) return SR_SUCCESS;
    return result;
}

StreamResult StreamInterface::Pump(StreamInterface* source, char* buffer, size_t buffer_size, StreamInterface* sink) {
    for (;;) {
        size_t n = 0;
        StreamResult result = source->Read(buffer, buffer_size, &n, nullptr);
        // A complete copy therefore ends in SR_EOS, not SR_SUCCESS.
        if (result == SR_EOS) return result;
        if (result != SR_SUCCESS) return result;
        result = sink->WriteFully(buffer, n, nullptr, nullptr);
        if (result != SR_SUCCESS) return result;
    }
}

// ---- NullStream -----------------------------------------------------------

StreamResult NullStream::Read(void*, size_t, size_t*, int* error) {
    Set(error, -1);
    return SR_ERROR;
}

StreamResult NullStream::Write(const void*, size_t length, size_t* written, int*) {
    // Claims the full length, so WriteFully is done after one turn.
    Set(written, length);
    return SR_SUCCESS;
}

bool NullStream::GetSize(size_t* size) const {
    *size = 0;
    return true;
}

// ---- FileStream -----------------------------------------------------------

FileStream::~FileStream() { Close(); }

bool FileStream::Open(const std::string& path, const char* mode) {
    Close();
    // Files never pass to the programs this one starts.
    std::string m = mode ? mode : "r";
    // The "e" makes fopen set close-on-exec on the descriptor: "wb" is opened as "wbe".
    if (m.find('e') == std::string::npos) m += 'e';
    file_ = std::fopen(path.c_str(), m.c_str());
    return file_ != nullptr;
}

bool FileStream::OpenShare(const std::string& path, const char* mode, int) { return Open(path, mode); }

// The C library allows setvbuf only before any other operation on the file, so call this right
// after Open.
bool FileStream::DisableBuffering() { return file_ && std::setvbuf(file_, nullptr, _IONBF, 0) == 0; }

StreamResult FileStream::Read(void* buffer, size_t length, size_t* read, int* error) {
    // A stream with no file reports its end, not an error, and leaves both outputs untouched.
    if (!file_) return SR_EOS;
    const size_t n = std::fread(buffer, 1, length, file_);
    // A short read is a success; the end or the error behind it shows on the next call, when
    // nothing arrives. A request for zero bytes also succeeds, so that its empty result is not
    // taken for the end of the file.
    if (n > 0 || length == 0) {
        Set(read, n);
        return SR_SUCCESS;
    }
    if (std::feof(file_)) return SR_EOS;
    Set(error, errno);
    return SR_ERROR;
}

StreamResult FileStream::Write(const void* data, size_t length, size_t* written, int* error) {
    if (!file_) return SR_EOS;
    const size_t n = std::fwrite(data, 1, length, file_);
    if (n > 0 || length == 0) {
        Set(written, n);
        return SR_SUCCESS;
    }
    Set(error, errno);
    return SR_ERROR;
}

void FileStream::Close() {
    if (file_) {
        std::fclose(file_);
        // Clearing the pointer lets Close run again, as it does from Open and from the destructor,
        // without closing the file twice.
        file_ = nullptr;
    }
}

bool FileStream::GetSize(size_t* size) const {
    if (!file_) return false;
    struct stat st{};
    // Asks the system, so bytes still in the C library's buffer are not counted until Flush.
    if (fstat(fileno(file_), &st) != 0) return false;
    *size = static_cast<size_t>(st.st_size);
    return true;
}

bool FileStream::SetPosition(uint64_t offset) {
    // A successful seek also clears the end-of-file mark, so reading can go on after Rewind.
    return file_ && fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool FileStream::GetPosition(uint64_t* offset) const {
    if (!file_) return false;
    const off_t pos = ftello(file_);
    if (pos < 0) return false;
    *offset = static_cast<uint64_t>(pos);
    return true;
}

bool FileStream::Flush() { return file_ && std::fflush(file_) == 0; }

bool FileStream::GetSizeOfPath(const std::string& path, size_t* size) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return false;
    *size = static_cast<size_t>(st.st_size);
    return true;
}

// ---- MemoryStream ---------------------------------------------------------

MemoryStream::MemoryStream(const char* text) : MemoryStream(text, text ? std::strlen(text) : 0) {}

MemoryStream::MemoryStream(const void* data, size_t length) { SetContents(data, length); }

bool MemoryStream::Grow(size_t capacity) {
    // The nothrow form turns a lack of memory into false, with the old buffer and its contents
    // still in place. Callers pass a capacity above the current one, so the length_ bytes copied
    // below fit.
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[capacity]);
    if (!bigger) return false;
    if (length_) std::memcpy(bigger.get(), buffer_.get(), length_);
    buffer_ = std::move(bigger);
    capacity_ = capacity;
    return true;
}

StreamResult MemoryStream::Read(void* buffer, size_t length, size_t* read, int* error) {
    if (position_ >= length_) {
        Set(error, -1);
        return SR_EOS;
    }
    const size_t n = std::min(length, length_ - position_);
    std::memcpy(buffer, buffer_.get() + position_, n);
    position_ += n;
    Set(read, n);
    return SR_SUCCESS;
}

StreamResult MemoryStream::Write(const void* data, size_t length, size_t* written, int* error) {
    // Leaves room for the end position and for rounding it up to a multiple of 256, so that
    // neither sum below can wrap around.
    if (length > SIZE_MAX - position_ - 0x100) {
        Set(error, ENOMEM);
        return SR_ERROR;
    }
    const size_t end = position_ + length;
    if (end > capacity_) {
        // Rounds to the next multiple of 256 above end: 255 gives 256, 256 gives 512.
        const size_t rounded = (end | 0xFF) + 1;
        const size_t doubled = capacity_ <= SIZE_MAX / 2 ? capacity_ * 2 : SIZE_MAX;
        // Doubling keeps a long run of small writes from copying the buffer each time. With a
        // capacity of 512 and an end of 600, rounding gives 768 and doubling 1024, so 1024 is
        // taken.
        if (!Grow(std::max(doubled, rounded))) {
            Set(error, ENOMEM);
            return SR_ERROR;
        }
    }
    if (length) std::memcpy(buffer_.get() + position_, data, length);
    position_ = end;
    // Overwriting earlier bytes after Rewind or SetPosition does not shorten the contents; the
    // length only grows here.
    length_ = std::max(length_, position_);
    Set(written, length);
    return SR_SUCCESS;
}

bool MemoryStream::GetSize(size_t* size) const {
    *size = length_;
    return true;
}

bool MemoryStream::ReserveSize(size_t size) {
    // A request above the cap is cut down and can still return true, so success does not promise
    // room for the full size.
    const size_t wanted = std::min(size, kMaxReserve);
    if (wanted <= capacity_) return true;
    return Grow(wanted);
}

bool MemoryStream::Rewind() {
    position_ = 0;
    return true;
}

bool MemoryStream::SetPosition(size_t offset) {
    // The end itself is allowed: a read there reports SR_EOS and a write appends. Going further
    // would leave a gap of bytes never written.
    if (offset > length_) return false;
    position_ = offset;
    return true;
}

void MemoryStream::SetContents(const void* data, size_t length) {
    // The copy is complete before the old buffer goes, so data may point into the current
    // contents.
    std::unique_ptr<char[]> copy(length ? new char[length] : nullptr);
    if (length) std::memcpy(copy.get(), data, length);
    buffer_ = std::move(copy);
    // No spare room is kept, so the first write past the end calls Grow.
    capacity_ = length_ = length;
    // Past the new end a later write would expose bytes never written.
    position_ = std::min(position_, length_);
}

// ---- StringStream ---------------------------------------------------------

StringStream::StringStream(std::string* text) : text_(text), read_only_(false) {}

// The const_cast only lets both constructors share one pointer: Write and ReserveSize check
// read_only_ before they change the string. The string must outlive the stream.
StringStream::StringStream(const std::string& text) : text_(const_cast<std::string*>(&text)), read_only_(true) {}

StreamResult StringStream::Read(void* buffer, size_t length, size_t* read, int*) {
    // The caller may shorten the string between reads, which can leave the position beyond its
    // end.
    if (read_position_ >= text_->size()) return SR_EOS;
    const size_t n = std::min(length, text_->size() - read_position_);
    std::memcpy(buffer, text_->data() + read_position_, n);
    read_position_ += n;
    Set(read, n);
    return SR_SUCCESS;
}

StreamResult StringStream::Write(const void* data, size_t length, size_t* written, int* error) {
    if (read_only_) {
        Set(error, -1);
        return SR_ERROR;
    }
    // Writing appends and does not move the read position, so new text can be read without a
    // Rewind. MemoryStream differs: there one position serves both directions.
    text_->append(static_cast<const char*>(data), length);
    Set(written, length);
    return SR_SUCCESS;
}

bool StringStream::GetSize(size_t* size) const {
    *size = text_->size();
    return true;
}

bool StringStream::ReserveSize(size_t size) {
    if (read_only_) return false;
    text_->reserve(std::min(size, MemoryStream::kMaxReserve));
    return true;
}

bool StringStream::Rewind() {
    read_position_ = 0;
    return true;
}

// ---- StreamAdapterInterface -----------------------------------------------

StreamAdapterInterface::StreamAdapterInterface(StreamInterface* stream) { Attach(stream); }

StreamAdapterInterface::~StreamAdapterInterface() {
    // Cut the connection before the stream is deleted, so that no event raised on its way out
    // reaches an adapter already being destroyed.
    disconnect_all();
    stream_.reset();
}

// This and the calls below go straight to the wrapped stream, so one must be attached.
StreamState StreamAdapterInterface::GetState() const { return stream_->GetState(); }

StreamResult StreamAdapterInterface::Read(void* buffer, size_t length, size_t* read, int* error) {
    return stream_->Read(buffer, length, read, error);
}

StreamResult StreamAdapterInterface::Write(const void* data, size_t length, size_t* written, int* error) {
    return stream_->Write(data, length, written, error);
}

void StreamAdapterInterface::Close() { stream_->Close(); }

bool StreamAdapterInterface::GetSize(size_t* size) const { return stream_->GetSize(size); }

bool StreamAdapterInterface::ReserveSize(size_t size) { return stream_->ReserveSize(size); }

bool StreamAdapterInterface::Rewind() { return stream_->Rewind(); }

void StreamAdapterInterface::Attach(StreamInterface* stream) {
    // The old stream is disconnected while it still exists, since reset deletes it.
    if (stream_) stream_->SignalEvent.disconnect(this);
    stream_.reset(stream);
    if (stream_) stream_->SignalEvent.connect(this, &StreamAdapterInterface::OnEvent);
}

StreamInterface* StreamAdapterInterface::Detach() {
    // Without this the released stream would go on sending its events to this adapter.
    if (stream_) stream_->SignalEvent.disconnect(this);
    return stream_.release();
}

// Listeners get the adapter as the sender instead of the inner stream, so that they read through
// the whole chain. A subclass can override this to hold back or change events.
void StreamAdapterInterface::OnEvent(StreamInterface*, int events, int error) { SignalEvent(this, events, error); }

// ---- StreamTap ------------------------------------------------------------

StreamTap::StreamTap(StreamInterface* source, StreamInterface* tap) : StreamAdapterInterface(source), tap_(tap) {}

StreamTap::~StreamTap() = default;

StreamResult StreamTap::Read(void* buffer, size_t length, size_t* read, int* error) {
    // Counted locally because the caller may pass null for read while the tap still needs the
    // number.
    size_t n = 0;
    const StreamResult result = StreamAdapterInterface::Read(buffer, length, &n, error);
    // After its first failure the tap gets nothing more, even if it could recover, so what it
    // holds has no gap in the middle.
    if (result == SR_SUCCESS && tap_ && tap_result_ == SR_SUCCESS)
        tap_result_ = tap_->WriteFully(buffer, n, nullptr, &tap_error_);
    Set(read, n);
    return result;
}

StreamResult StreamTap::Write(const void* data, size_t length, size_t* written, int* error) {
    size_t n = 0;
    const StreamResult result = StreamAdapterInterface::Write(data, length, &n, error);
    // Only the n bytes the source accepted are copied; when the caller offers the rest again, the
    // tap does not receive anything twice.
    if (result == SR_SUCCESS && tap_ && tap_result_ == SR_SUCCESS)
        tap_result_ = tap_->WriteFully(data, n, nullptr, &tap_error_);
    Set(written, n);
    return result;
}

StreamResult StreamTap::TapResult(int* error) const {
    Set(error, tap_error_);
    return tap_result_;
}

// With tap_ now null, reads and writes carry on without being copied.
StreamInterface* StreamTap::DetachTap() { return tap_.release(); }

// ---- LoggingAdapter -------------------------------------------------------

LoggingAdapter::LoggingAdapter(StreamInterface* stream, int level, const std::string& label, bool hex_mode)
    : StreamAdapterInterface(stream), level_(level), label_("[" + label + "]"), hex_mode_(hex_mode) {}

StreamResult LoggingAdapter::Read(void* buffer, size_t length, size_t* read, int* error) {
    size_t n = 0;
    const StreamResult result = StreamAdapterInterface::Read(buffer, length, &n, error);
    // The flag tells the logger the direction: true for bytes read, false for bytes written.
    if (result == SR_SUCCESS) LogMultiline(level_, label_.c_str(), true, buffer, n, hex_mode_);
    Set(read, n);
    return result;
}

StreamResult LoggingAdapter::Write(const void* data, size_t length, size_t* written, int* error) {
    size_t n = 0;
    const StreamResult result = StreamAdapterInterface::Write(data, length, &n, error);
    if (result == SR_SUCCESS) LogMultiline(level_, label_.c_str(), false, data, n, hex_mode_);
    Set(written, n);
    return result;
}

}  // namespace netbase
