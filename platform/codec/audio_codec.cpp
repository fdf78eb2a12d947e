/*
 * Gets a decoder from the codec module, passing the kind as a plain int, and takes ownership of
 * the result.
 */
#include "platform/codec/audio_codec.h"

#include "platform/codec/codec_module.h"

namespace platform::codec {

std::unique_ptr<AudioCodec> AudioCodec::Open(AudioCodecKind kind, const AudioCodecFormat& format) {
    const CodecModule* module = GetCodecModule();
    if (!module) return nullptr;
    return std::unique_ptr<AudioCodec>(module->open_audio_codec(static_cast<int>(kind), &format));
}

}  // namespace platform::codec
