// The connection help's picture "local-connection-example.jpg": the
// connection window as it looks when it connects to a SQL Server Express
// on the same machine, drawn by the window itself so that it always shows
// the program as it is.
#pragma once

#include <QString>

namespace ferrolink {

class Env;

// Renders the connection window filled in for a local connection and saves
// it as a JPEG picture at `path`. Throws with the reason when it cannot.
void WriteLocalConnectionPicture(Env& env, const QString& path);

}  // namespace ferrolink
