#pragma once
// Installs a report-engine interface object for the life of a scope, then
// gives back the one installed before.

#include "report/model/qeluibase.h"

#include <utility>

class ScopedUi {
public:
    explicit ScopedUi(TQelUi& ui) : m_previous(QelReplaceUi(&ui)) { ui.Installed(); }
    ~ScopedUi() { QelReplaceUi(m_previous); }
    ScopedUi(const ScopedUi&) = delete;
    ScopedUi& operator=(const ScopedUi&) = delete;

private:
    TQelUi* m_previous;
};

// An interface object of type T, installed while this lives.
template <class T> class ScopedUiOf {
public:
    template <class... Args> explicit ScopedUiOf(Args&&... args) : ui(std::forward<Args>(args)...), m_scope(ui) { }
    T ui;

private:
    ScopedUi m_scope;
};
