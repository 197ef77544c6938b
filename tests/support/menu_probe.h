// Reading a built menu in tests: its captions in order ("-" for a
// separator) and the action with a given caption.
#pragma once

#include <string>
#include <vector>

#include <QAction>
#include <QMenu>

inline std::vector<std::string> captions(QMenu* menu)
{
    std::vector<std::string> out;
    for (QAction* a : menu->actions())
        out.push_back(a->isSeparator() ? std::string("-") : a->text().toStdString());
    return out;
}

// The first action whose caption is `text`, or null.
inline QAction* action_named(QMenu* menu, const std::string& text)
{
    for (QAction* a : menu->actions())
        if (a->text().toStdString() == text)
            return a;
    return nullptr;
}
