// The errors whose message is written for the user.
#pragma once

#include <QString>
#include <stdexcept>

// An error whose message is written for the user (localised, naming the file concerned): it is
// shown as it stands.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString& message);
};

// Another running copy of the editor holds the editor folder.
class AlreadyRunning : public UserError {
public:
    using UserError::UserError;
};
