// APP_USER_DIR and APP_USER_DIR_QUERY: the per-user directory of an application,
// $HOME/.tl/<author>/<app>[-suffixes], made with every missing level.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

class c_arg;

extern const char* const kw_app_user_dir[];        // AUTHOR_README_TEXT ... RESTRICT_VUV_RELEASE
extern const char* const kw_app_user_dir_query[];  // COUNT ... RESTRICT_VUV_RELEASE

// The RESTRICT_ flags.
enum e_app_restrict : uint32_t {
    APP_ARCH = 0x1,
    APP_FAMILY = 0x2,
    APP_FILE_OFFSET_BITS = 0x4,
    APP_RELEASE = 0x8,
    APP_MEMORY_BITS = 0x10,
    APP_OS = 0x20,
};

// Builds and makes the directory; the author, application and suffix texts are lower-cased,
// the home directory is kept as it is.
std::string app_user_dir_path(const std::string& author, const std::string& app, const std::string& version,
                              uint32_t restrict_flags);

void sf_app_user_dir(c_arg& arg);
void sf_app_user_dir_query(c_arg& arg);

}  // namespace tl
