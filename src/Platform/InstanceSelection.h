#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

namespace corvalume {

// What the display itself holds about the Corvalume of this user that runs on it: a claim that one process
// holds at a time, with the token that process published, by which a later start finds it. Every name of
// one display (":0", "unix:0", "localhost:0", the host's own name) reaches the same claim, and the claim
// goes with the process that holds it, however that process ends.
class InstanceSelection {
public:
    // This process holds the claim.
    struct Taken {};
    // Another process holds it. `token`: what that process published, empty when it published nothing usable
    // (it is not a Corvalume, or not one that can be reached).
    struct Held {
        QByteArray token;
    };
    // The display cannot keep a claim for us. `reason`: why, as a sentence.
    struct Failed {
        QString reason;
    };
    using Outcome = std::variant<Taken, Held, Failed>;

    virtual ~InstanceSelection() = default;

    // Takes the claim, publishing `token`, unless another process holds it. Once taken it stays this
    // process's until this object ends. Of two processes claiming at once exactly one takes it.
    virtual Outcome claim(const QByteArray& token) = 0;

    // Whether `token` has the form every published token has: 32 lower-case hexadecimal digits.
    static bool isToken(const QByteArray& token)
    {
        if (token.size() != 32)
            return false;
        for (const char c : token) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
        }
        return true;
    }
};

}  // namespace corvalume
