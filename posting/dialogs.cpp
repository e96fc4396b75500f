/*
 * Sends posting's prompts to the platform's boxes or to an installed replacement. setPostDialogs
 * keeps just the pointer, so the caller owns the object and must install nullptr or another set
 * before destroying it.
 */
#include "posting/dialogs.h"

namespace {
PostDialogs g_default;
PostDialogs* g_current = nullptr;
} // namespace

void PostDialogs::show(const PostPrompt& p)
{
    plat::ui::message(nullptr, p.caption, p.text, p.icon, plat::ui::Ok);
}

bool PostDialogs::ask(const PostPrompt& p)
{
    return plat::ui::message(nullptr, p.caption, p.text, p.icon, plat::ui::Yes | plat::ui::No) == plat::ui::Yes;
}

std::optional<QString> PostDialogs::input(const PostPrompt& p)
{
    QString value;
    if (!plat::ui::input(nullptr, p.caption, p.text, value)) return std::nullopt;
    return value;
}

PostDialogs& postDialogs()
{
    return g_current ? *g_current : g_default;
}

void setPostDialogs(PostDialogs* dialogs)
{
    g_current = dialogs;
}
