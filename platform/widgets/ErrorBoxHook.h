// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// A stand-in for the error box, for tests: the boxes are collected instead of
// being shown and waited for.
#pragma once

#include <QString>

#include <functional>

// Replaces the error box: while a hook is set, ShowErrorBox (EventBoundary.h) calls it with the
// title and the text instead of showing the modal box. An empty hook restores
// the box. Returns the hook that was set before.
using ErrorBoxHook = std::function<void(const QString& title, const QString& text)>;
ErrorBoxHook SetErrorBoxHook(ErrorBoxHook hook);
