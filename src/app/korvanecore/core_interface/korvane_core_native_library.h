#pragma once

#include <QString>

// The core library's C entry points, opened with dlopen and looked up by name on first use. Every text the library
// returns is copied and released with its freeString. Never unloaded: the core lives as long as the process.
class KorvaneCoreNativeLibrary {
public:
    // Throws std::runtime_error with the loader's message when the library cannot be opened.
    explicit KorvaneCoreNativeLibrary(const QString& path);

    // A number identifying the opened library.
    quintptr handle() const { return reinterpret_cast<quintptr>(handle_); }

    // The error text (empty on success). Blocks until the core is up: call it on a worker.
    QString setup(const QString& baseDir, const QString& workingDir, const QString& tempDir, int mode,
                  const QString& listen, const QString& secret, bool debug);
    QString getServerPublicKey();
    // The error text (empty on success).
    QString addGrpcClientPublicKey(const QString& certificatePem);

private:
    void* symbol(const char* name, void*& slot);
    QString take(char* text);

    void* handle_ = nullptr;
    void* setup_ = nullptr;
    void* getServerPublicKey_ = nullptr;
    void* addGrpcClientPublicKey_ = nullptr;
    void* freeString_ = nullptr;
};
