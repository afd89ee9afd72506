// The user's default locale, as Windows keeps it.
#include <windows.h>

#include "platform/file/win32_text.h"
#include "platform/platform.h"

namespace kvx::platform {

uint32_t DefaultLocaleId() { return static_cast<uint32_t>(::GetUserDefaultLCID()); }

std::string DefaultLocaleCountry() {
  wchar_t country[10] = {};
  int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, country, 10);
  // The length counts the terminator; only a two-letter country is one.
  if (length != 3) return {};
  return win32::Utf8FromWide(std::wstring(country, 2));
}

}  // namespace kvx::platform
