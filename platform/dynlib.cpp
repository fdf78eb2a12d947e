/*
 * Owns one dlopen handle at a time: loading drops the previous library first, even when the new
 * one then fails.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>

namespace platform {

DynamicLibrary::~DynamicLibrary() { Unload(); }

bool DynamicLibrary::Load(const std::string& name) {
    Unload();
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror may return null and clears its message when read, so it is called once.
        const char* why = dlerror();
        error_ = why ? why : "cannot load " + name;
        return false;
    }
    error_.clear();
    return true;
}

void DynamicLibrary::Unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (!handle_) return nullptr;
    return dlsym(handle_, name);
}

}  // namespace platform
