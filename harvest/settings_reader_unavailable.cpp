// A build without inih: a settings file that exists is refused, so that it is never taken for
// one that sets nothing (harvest/settings_reader.h).

#include "foundation/translate.h"
#include "harvest/settings_reader.h"

namespace kl8 {

void read_settings_lines(std::string_view, const std::string& where, SettingsFile& file) {
    file.problem = format_message(_("%s: this build of kl8-export reads no settings file (it was "
                                    "built without inih); remove the file, or use a build "
                                    "with inih"),
                                  where);
}

}  // namespace kl8
