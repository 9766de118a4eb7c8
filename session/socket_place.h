#pragma once

#include <QString>

namespace SocketPlace {

// Where this user's program may put a Unix socket named `name` that no other
// user can reach, take or put something in the place of: in the user's
// runtime folder ($XDG_RUNTIME_DIR), or else in a folder of the user's own
// under the temporary folder, made with mode 0700 and checked to be the
// user's and no one else's. Empty where neither is to be had, or the path
// would not fit into a socket's address.
QString pathFor(const QString &name);

} // namespace SocketPlace
