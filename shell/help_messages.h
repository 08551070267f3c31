// The two "Help" buttons: what to try when the SQL Server login fails
// (connection window) and where to send questions (transfer window).
#pragma once

#include <QString>

namespace ferrolink {

class Env;

inline const QString kLocalConnectionQuestion =
    QStringLiteral("Would you like to see an image of how I connect locally?");
inline const QString kLocalConnectionPicture = QStringLiteral("/local-connection-example.jpg");

// Form1.PushButton5_Click: the help text (pieces A to E, lines broken by CR
// pairs), then the offer of the picture of a
// local connection, opened through the system shell on Yes.
void ConnectionHelp(Env& env);

// Form2.PushButton12_Click: the contact sentence.
QString ContactHelpText();
void ContactHelp(Env& env);

}  // namespace ferrolink
