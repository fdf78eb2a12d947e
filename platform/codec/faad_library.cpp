/*
 * Loads FAAD2 at run time, looks up its exports by name and forwards the decoder calls through the
 * stored pointers. Load hands out a FaadDecoder only after every symbol is resolved and a handle
 * is open, so the other methods use both unchecked. Configure works on that open handle, Init or
 * Init2 then reads the stream's format, and Decode follows frame by frame.
 */
#include "platform/codec/faad_library.h"

#include <neaacdec.h>

#include "platform/dynlib.h"

namespace platform::codec {

// neaacdec.h names the faacDec* calls as macros over these exports.
struct FaadDecoder::Impl {
    // The function pointers below are addresses inside this library, so they are kept in one
    // object with it.
    DynamicLibrary library;
    decltype(&NeAACDecGetErrorMessage) get_error_message = nullptr;
    decltype(&NeAACDecOpen) open = nullptr;
    decltype(&NeAACDecGetCurrentConfiguration) get_configuration = nullptr;
    decltype(&NeAACDecSetConfiguration) set_configuration = nullptr;
    decltype(&NeAACDecInit) init = nullptr;
    decltype(&NeAACDecInit2) init2 = nullptr;
    decltype(&NeAACDecClose) close = nullptr;
    decltype(&NeAACDecDecode) decode = nullptr;
    NeAACDecHandle handle = nullptr;
};

std::unique_ptr<FaadDecoder> FaadDecoder::Load(const std::string& library) {
    auto impl = std::make_unique<Impl>();
    if (!impl->library.Load(library)) return nullptr;
    Impl& d = *impl;
    d.get_error_message = d.library.Get<decltype(d.get_error_message)>("NeAACDecGetErrorMessage");
    d.open = d.library.Get<decltype(d.open)>("NeAACDecOpen");
    d.get_configuration = d.library.Get<decltype(d.get_configuration)>("NeAACDecGetCurrentConfiguration");
    d.set_configuration = d.library.Get<decltype(d.set_configuration)>("NeAACDecSetConfiguration");
    d.init = d.library.Get<decltype(d.init)>("NeAACDecInit");
    d.init2 = d.library.Get<decltype(d.init2)>("NeAACDecInit2");
    d.close = d.library.Get<decltype(d.close)>("NeAACDecClose");
    d.decode = d.library.Get<decltype(d.decode)>("NeAACDecDecode");
    // One missing export refuses the whole library; no half-filled table is ever called.
    if (!d.get_error_message || !d.open || !d.get_configuration || !d.set_configuration || !d.init || !d.init2 ||
        !d.close || !d.decode)
        return nullptr;
    d.handle = d.open();
    if (!d.handle) return nullptr;
    return std::unique_ptr<FaadDecoder>(new FaadDecoder(std::move(impl)));
}

FaadDecoder::FaadDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FaadDecoder::~FaadDecoder() {
    // Runs while impl_ still holds the library that the close function lives in.
    if (impl_->handle) impl_->close(impl_->handle);
}

bool FaadDecoder::Configure(unsigned long default_rate, bool down_matrix) {
    NeAACDecConfigurationPtr config = impl_->get_configuration(impl_->handle);
    if (!config) return false;
    // A rate of 0 keeps the library's own default.
    if (default_rate > 0) config->defSampleRate = default_rate;
    config->outputFormat = FAAD_FMT_16BIT;
    config->downMatrix = down_matrix ? 1 : 0;
    // The library hands out a pointer to its settings; the edited values are passed back here, and
    // 0 means they were refused.
    return impl_->set_configuration(impl_->handle, config) != 0;
}

long FaadDecoder::Init(const uint8_t* data, unsigned long length, unsigned long* rate, unsigned char* channels) {
    return impl_->init(impl_->handle, const_cast<unsigned char*>(data), length, rate, channels);
}

int FaadDecoder::Init2(const uint8_t* extra, unsigned long length, unsigned long* rate, unsigned char* channels) {
    return impl_->init2(impl_->handle, const_cast<unsigned char*>(extra), length, rate, channels);
}

const int16_t* FaadDecoder::Decode(const uint8_t* data, unsigned long length, FaadFrameInfo* info) {
    NeAACDecFrameInfo frame{};
    void* samples = impl_->decode(impl_->handle, &frame, const_cast<unsigned char*>(data), length);
    info->bytes_consumed = frame.bytesconsumed;
    info->samples = frame.samples;
    info->channels = frame.channels;
    info->error = frame.error;
    info->sample_rate = frame.samplerate;
    // The samples stay in the decoder's own buffer, which the next call may overwrite, so the
    // caller copies them first and never frees them. The cast relies on the 16-bit format that
    // Configure selects.
    return frame.error == 0 ? static_cast<const int16_t*>(samples) : nullptr;
}

const char* FaadDecoder::ErrorMessage(unsigned char code) { return impl_->get_error_message(code); }

}  // namespace platform::codec
