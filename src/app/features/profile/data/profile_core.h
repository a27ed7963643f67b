#pragma once

#include "async/lazy_task.h"
#include "async/result.h"
#include "singbox/model/singbox_config_option.h"
#include "state/providers.h"

#include <QString>
#include <memory>

// The core's operations the profile store relies on; each yields the core's failure text or a value and may also
// throw (a call that failed outright). Bound to the core service by profileCoreProvider; tests use fakes.
class ProfileCore {
public:
    template <typename T> using Task = platform::LazyTask<T, QString>;

    virtual ~ProfileCore() = default;

    // Hands the full options to the core at once (a core that is not running counts as success).
    virtual Task<platform::Unit> changeOptions(SingboxConfigOption options) = 0;
    // Checks the temporary file's content; on success the validated configuration is at configPath.
    virtual Task<platform::Unit> validateConfigByPath(QString configPath, QString tempPath) = 0;
    // The complete configuration the core would run from the profile file.
    virtual Task<QString> generateFullConfigByPath(QString configPath) = 0;
};

// The core calls of the run, over the core service.
std::shared_ptr<ProfileCore> buildProfileCore(platform::Ref& ref);

extern const platform::Provider<std::shared_ptr<ProfileCore>> profileCoreProvider;
