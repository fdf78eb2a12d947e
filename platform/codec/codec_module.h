// The codec module: the decoders over libavcodec and libavformat (WMA, Cook,
// ATRAC3, Sipr, 28.8, Monkey's Audio) live in a shared module of their own,
// "codec/orvo-av.so" in the program's folder, loaded the first time one of
// them is asked for, so that a program that never meets such a stream never
// loads those libraries.
#pragma once

#include <cstddef>
#include <string>

namespace platform::codec {

// The largest single allocation the module lets libavcodec and libavformat
// make: far above any frame or table of a real file.
inline constexpr size_t kCodecAllocationLimit = size_t{64} << 20;

class AudioCodec;
class ApeDecompress;
struct AudioCodecFormat;

// The module's entry points, exported under these names.
using OpenAudioCodecFn = AudioCodec* (*)(int kind, const AudioCodecFormat* format);
using OpenApeFn = ApeDecompress* (*)(const char* path, int* error);

struct CodecModule {
    OpenAudioCodecFn open_audio_codec = nullptr;
    OpenApeFn open_ape = nullptr;
};

// The loaded module, or null when it cannot be found or loaded (said once on
// the diagnostic output). Loaded once per process and kept to its end.
const CodecModule* GetCodecModule();

// Where the module is looked for: beside the program, in "codec/" of the
// executable's folder; and, for a program run from the build tree, where the
// build puts it. Never in the current folder.
std::string CodecModulePathBeside(const std::string& program_dir);

}  // namespace platform::codec

extern "C" {
platform::codec::AudioCodec* orvo_av_open_audio_codec(int kind, const platform::codec::AudioCodecFormat* format);
platform::codec::ApeDecompress* orvo_av_open_ape(const char* path, int* error);
}
