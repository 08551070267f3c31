// Module `Main`: the helpers that the windows and the transfers share —
// window placement and colours, null handling, the file test, running one SQL
// statement, the optional skin, the home-page chance and the development-run
// test. (ListContains and ListRemove live in list_helpers.h.) They keep no
// state and have no error report: what they do not absorb themselves goes to
// the trap of the procedure that called them.
#pragma once

#include <QString>
#include <functional>

#include "platform/data_access.h"

class QWidget;

namespace ferrolink {

class Env;

// Moves the window so that it sits in the middle of its screen; its size is
// kept. Works on the outer frame when the window manager has given it one.
void CenterWindow(QWidget* window);

// `fallback` when `value` is the database null, otherwise `value` unchanged.
data::Value NullTo(const data::Value& value, const data::Value& fallback);

// True when the path names an existing file whose modification time can be
// read; false for an empty path, a missing file, a folder or any error.
bool FileExists(const QString& path);

// Runs `sql` on the open connection and returns true once it has run. A
// statement the database rejects throws (DataError) to the caller.
bool ExecuteSql(data::Connection& connection, const QString& sql);

// One start in a hundred opens the maker's home page in the browser (never
// when no home page is configured, see maker_addresses.h). The draw
// is x = int(random * 100) + 1 with the generator seeded from the seconds
// since midnight; `random` replaces that generator (tests). Starting the
// browser never waits; a failure to start it throws to the caller.
void MaybeOpenHomePage(Env& env, const std::function<double()>& random = {});

// The optional skin: when the program folder holds "/x/o.cjs", the connection
// window and its option buttons, check boxes, frames and labels take the
// system button-face colour, and the file is applied to the window as a Qt
// style sheet. Without the file nothing changes. A file that cannot be read,
// is not UTF-8 text or is not a style sheet Qt can parse throws to the caller
// (and leaves the window's own style sheet in place).
void ApplySkin(Env& env, QWidget* connection_window);

// The window and its option buttons, check boxes, frames and labels take the
// system button-face colour.
void ApplyPlainColors(QWidget* window);

// True in a development run: a debug build, or FERROLINK_DEVELOPMENT_RUN set
// to anything but "0". Errors while finding out count as true.
bool InDevelopmentRun();

}  // namespace ferrolink
