/* Loading an S-function plug-in file: dlopen, the API version export and the MEX entry. */
#ifndef QUILLET_HOST_PLUGIN_LOADER_H
#define QUILLET_HOST_PLUGIN_LOADER_H

#include <memory>
#include <string>

#include "host/api.h"
#include "host/expected.h"
#include "mex.h"

namespace qsim {

class QSIM_API Plugin {
public:
    static constexpr unsigned kBuildRelease = 0x2016Bu;
    static constexpr unsigned kTargetApiVersion = 0x07000000u;

    // Loads the file and checks its exports and API version; or an error naming the file and
    // what is wrong (a missing symbol, a foreign version, ...).
    static Expected<std::shared_ptr<Plugin>, std::string> load(const std::string &path);
    ~Plugin();
    Plugin(const Plugin &) = delete;
    Plugin &operator=(const Plugin &) = delete;

    const std::string &path() const { return path_; }
    MexFunctionEntry mexFunction() const { return mexFunction_; }
    unsigned buildRelease() const { return buildRelease_; }
    unsigned targetApiVersion() const { return targetApiVersion_; }

private:
    Plugin() = default;
    std::string path_;
    void *handle_ = nullptr;
    MexFunctionEntry mexFunction_ = nullptr;
    unsigned buildRelease_ = 0;
    unsigned targetApiVersion_ = 0;
};

}  // namespace qsim

#endif
