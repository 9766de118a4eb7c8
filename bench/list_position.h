#pragma once

// Where in the list a command works.
enum class ListPosition { First, Middle, Last };

inline int positionIn(int count, ListPosition where)
{
    switch (where) {
    case ListPosition::First: return 0;
    case ListPosition::Middle: return count / 2;
    case ListPosition::Last: return count - 1;
    }
    return 0;
}
