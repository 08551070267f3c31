// The maker's addresses (see maker_addresses.h). Fill in the real ones here;
// none is configured yet, so the program shows and opens none.
#include "shell/kit/maker_addresses.h"

#include <QRegularExpression>

namespace ferrolink {
namespace {

const MakerAddresses kConfigured = {
    /*support_email=*/QString(),
    /*home_page=*/QString(),
    /*contact_page=*/QString(),
    /*client_tool_download=*/QString(),
};

MakerAddresses Blanked(MakerAddresses a) {
  for (QString* s : {&a.support_email, &a.home_page, &a.contact_page, &a.client_tool_download})
    if (!IsRealAddress(*s)) s->clear();
  return a;
}

MakerAddresses& InUse() {
  static MakerAddresses addresses = Blanked(kConfigured);
  return addresses;
}

}  // namespace

bool IsRealAddress(const QString& address) {
  // The host: after "://" or "@", up to the first "/", ":" or "?".
  static const QRegularExpression host(QStringLiteral("^(?:[a-z][a-z0-9+.-]*://|[^@/]*@)?([^/:?#]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
  const QString trimmed = address.trimmed();
  const auto m = host.match(trimmed);
  if (trimmed.isEmpty() || !m.hasMatch()) return false;
  const QString h = m.captured(1).toLower();
  for (const char* reserved : {"example", "invalid", "test", "localhost"}) {
    const QString r = QString::fromLatin1(reserved);
    if (h == r || h.endsWith(QLatin1Char('.') + r)) return false;
  }
  return h.contains(QLatin1Char('.'));
}

const MakerAddresses& Addresses() { return InUse(); }

ScopedMakerAddresses::ScopedMakerAddresses(const MakerAddresses& addresses) : saved_(InUse()) {
  InUse() = Blanked(addresses);
}

ScopedMakerAddresses::~ScopedMakerAddresses() { InUse() = saved_; }

}  // namespace ferrolink
