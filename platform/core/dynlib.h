#pragma once
// Dynamic libraries (plugins, the player and recognition libraries), always by absolute path.
#include <string>

namespace plat::core {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the file at absolutePath; a relative path is refused (no search path is ever used).
    bool open(const std::string& absolutePath);
    void close();
    bool isOpen() const { return handle != nullptr; }
    void* symbol(const char* name) const;           // nullptr when absent or not open
    template <class F>
    F function(const char* name) const { return reinterpret_cast<F>(symbol(name)); }
    const std::string& lastError() const { return error; }
    const std::string& path() const { return file; }

private:
    void* handle = nullptr;
    std::string file;
    std::string error;
};

} // namespace plat::core
