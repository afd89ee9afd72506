// The user's default locale, read the way the C library chooses the
// language of messages.
#include <stdlib.h>

#include "platform/common/locale_name.h"
#include "platform/platform.h"

namespace kvx::platform {
namespace {

std::string DefaultLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = ::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return {};
}

}  // namespace

uint32_t DefaultLocaleId() { return LocaleIdFromName(DefaultLocaleName()); }

std::string DefaultLocaleCountry() {
  common::LocaleName name;
  if (!common::ParseLocaleName(DefaultLocaleName(), &name) || name.region.size() != 2) return {};
  return name.region;
}

}  // namespace kvx::platform
