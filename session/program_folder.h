#pragma once

#include <QString>

struct ProgramFolder {
    QString path; // empty when the folder cannot be used
    QString problem; // why not, for the user

    // The folder the program file is in, from the program's own path as the
    // system gives it. Never the working folder: a folder that cannot be
    // named in a path Qt can open is a problem.
    static ProgramFolder find();
};
