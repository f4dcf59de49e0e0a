// COLmatcher.h - a yes-or-no test on a name, handed to operations that pick entries by name.
#pragma once

class COLmatcher {
public:
    virtual ~COLmatcher() = default;

    /// Whether name (zero-terminated) is one of the names sought.
    virtual bool match(const char* name) const = 0;
};
