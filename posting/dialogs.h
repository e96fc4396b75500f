#pragma once
// How posting speaks to the user. Every message, question and input box of a
// posting goes through the installed PostDialogs, carrying what it is about
// (the line, the goods), so a headless poster can answer by those.

#include "platform/ui.h"

#include <QString>
#include <optional>

struct PostPrompt {
    enum Kind { Message, Question, Input };
    Kind kind = Message;
    // Questions and inputs: "short_stock", "retry_cost", "cost" or "other".
    QString key;
    int line = 0;    // position of the line in the poster's lines, 1 for the first; 0 for none
    QString ptypeid; // goods of the line, when there is one
    QString caption;
    QString text;
    plat::ui::Icon icon = plat::ui::Icon::None;
};

class PostDialogs {
public:
    virtual ~PostDialogs() = default;
    virtual void show(const PostPrompt& p);
    // True on Yes.
    [[nodiscard]] virtual bool ask(const PostPrompt& p);
    // The text typed, or nullopt on Cancel.
    virtual std::optional<QString> input(const PostPrompt& p);
};

// The dialogs in use: the platform's message and input boxes unless another
// set was installed (nullptr restores them).
PostDialogs& postDialogs();
void setPostDialogs(PostDialogs* dialogs);
