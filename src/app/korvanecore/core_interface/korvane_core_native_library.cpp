#include "korvanecore/core_interface/korvane_core_native_library.h"

#include <dlfcn.h>
#include <stdexcept>
#include <string>

namespace {

using SetupFn = char* (*)(char*, char*, char*, int, char*, char*, long long, unsigned char);
using GetServerPublicKeyFn = char* (*)();
using AddGrpcClientPublicKeyFn = char* (*)(char*);
using FreeStringFn = void (*)(char*);

template <typename Fn> Fn as(void* address) {
    return reinterpret_cast<Fn>(address);
}

} // namespace

KorvaneCoreNativeLibrary::KorvaneCoreNativeLibrary(const QString& path) {
    handle_ = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = dlerror();
        throw std::runtime_error(reason ? reason : "cannot open " + path.toStdString());
    }
}

void* KorvaneCoreNativeLibrary::symbol(const char* name, void*& slot) {
    if (!slot) {
        dlerror();
        slot = dlsym(handle_, name);
        if (!slot) {
            const char* reason = dlerror();
            throw std::runtime_error(reason ? reason : std::string("missing entry point ") + name);
        }
    }
    return slot;
}

QString KorvaneCoreNativeLibrary::take(char* text) {
    if (!text)
        return {};
    QString copy = QString::fromUtf8(text);
    as<FreeStringFn>(symbol("freeString", freeString_))(text);
    return copy;
}

QString KorvaneCoreNativeLibrary::setup(const QString& baseDir, const QString& workingDir, const QString& tempDir,
                                        int mode, const QString& listen, const QString& secret, bool debug) {
    QByteArray base = baseDir.toUtf8(), working = workingDir.toUtf8(), temp = tempDir.toUtf8(),
               address = listen.toUtf8(), key = secret.toUtf8();
    auto fn = as<SetupFn>(symbol("setup", setup_));
    QString result = take(fn(base.data(), working.data(), temp.data(), mode, address.data(), key.data(), 0,
                             static_cast<unsigned char>(debug ? 1 : 0)));
    key.fill('\0');
    return result;
}

QString KorvaneCoreNativeLibrary::getServerPublicKey() {
    return take(as<GetServerPublicKeyFn>(symbol("GetServerPublicKey", getServerPublicKey_))());
}

QString KorvaneCoreNativeLibrary::addGrpcClientPublicKey(const QString& certificatePem) {
    QByteArray argument = certificatePem.toUtf8();
    return take(
        as<AddGrpcClientPublicKeyFn>(symbol("AddGrpcClientPublicKey", addGrpcClientPublicKey_))(argument.data()));
}
