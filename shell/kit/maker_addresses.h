// The maker's addresses outside the program, in one place: the support
// e-mail address (end of every error report), the home page (the occasional
// visit at start-up), the contact page ("Help" in the transfer window) and
// the download page of the SQL Server client tool (the connection help).
//
// An address is in use only when it is a real one: empty, or on a reserved
// test domain (RFC 2606: example, invalid, test, localhost), it counts as not
// configured, and whatever would show or open it is left out.
#pragma once

#include <QString>

namespace ferrolink {

struct MakerAddresses {
  QString support_email;
  QString home_page;
  QString contact_page;
  QString client_tool_download;
};

// The addresses in use (reserved and empty ones already blanked).
const MakerAddresses& Addresses();

// True for an address that may reach a user.
bool IsRealAddress(const QString& address);

// Puts other addresses in use while it lives (tests of both cases).
class ScopedMakerAddresses {
 public:
  explicit ScopedMakerAddresses(const MakerAddresses& addresses);
  ~ScopedMakerAddresses();
  ScopedMakerAddresses(const ScopedMakerAddresses&) = delete;
  ScopedMakerAddresses& operator=(const ScopedMakerAddresses&) = delete;

 private:
  MakerAddresses saved_;
};

}  // namespace ferrolink
