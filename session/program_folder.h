#pragma once

#include <QString>

namespace ProgramFolder {

// The folder the program file is in, known before Qt's application object
// is made; empty where the system does not tell.
QString path();

} // namespace ProgramFolder
