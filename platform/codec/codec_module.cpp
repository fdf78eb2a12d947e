/*
 * Locates the codec module from the running executable's path, loads it and keeps its two entry
 * points. GetCodecModule runs Load under a once_flag on the first call; later calls only read the
 * stored result, so a failed load is not tried again. The table is handed out only when both
 * symbols were found.
 */
#include "platform/codec/codec_module.h"

#include <unistd.h>

#include <climits>
#include <mutex>

#include "platform/debug_print.h"
#include "platform/dynlib.h"

namespace platform::codec {

namespace {

constexpr const char* kModuleName = "orvo-av.so";

// Cuts the executable's path at its last slash, so /opt/app/player gives /opt/app. readlink adds
// no terminator, hence the explicit length; a failed call gives an empty string.
std::string ProgramDir() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

// The character after the prefix must be a slash, so /a/build2 does not count as under /a/build.
bool Under(const std::string& path, const std::string& dir) {
    return !dir.empty() && path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/');
}

struct LoadedModule {
    DynamicLibrary library;
    CodecModule entry;
    bool ok = false;
};

void Load(LoadedModule& m) {
    const std::string dir = ProgramDir();
    std::string path = CodecModulePathBeside(dir);
#ifdef ORVO_BUILD_TREE
    // Programs in the build tree (tools, tests) find the module where the build puts it.
    if (access(path.c_str(), F_OK) != 0 && Under(dir, ORVO_BUILD_TREE)) path = ORVO_BUILD_CODEC_MODULE;
#endif
    if (!m.library.Load(path)) {
        DebugPrint("codec module not loaded, no WMA, RealAudio or Monkey's Audio decoding: %s\n",
                   m.library.Error().c_str());
        return;
    }
    m.entry.open_audio_codec = m.library.Get<OpenAudioCodecFn>("orvo_av_open_audio_codec");
    m.entry.open_ape = m.library.Get<OpenApeFn>("orvo_av_open_ape");
    m.ok = m.entry.open_audio_codec && m.entry.open_ape;
    if (!m.ok) DebugPrint("codec module %s lacks its entry points\n", path.c_str());
}

}  // namespace

std::string CodecModulePathBeside(const std::string& program_dir) {
    return program_dir + "/codec/" + kModuleName;
}

const CodecModule* GetCodecModule() {
    // Kept loaded to the end: decoders made by it may live as long as the process.
    static LoadedModule* module = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        module = new LoadedModule;
        Load(*module);
    });
    return module->ok ? &module->entry : nullptr;
}

}  // namespace platform::codec
