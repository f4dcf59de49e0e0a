// TEMtestPage.h - a page handler made as the request pipeline makes one, for the page tests.
#pragma once

#include "TEMpageHandler.h"

#include <map>
#include <memory>
#include <string>

class TEMwebServer;

/// Names to values, as a request carries them.
using TEMtestValues = std::map<std::string, std::string>;

/// The page handler of the page file with the request's query values, POST values and cookies.
inline std::unique_ptr<TEMpageHandler> TEMtestPage(const std::string& path, TEMwebServer& server,
                                                   const TEMtestValues& query, const TEMtestValues& post,
                                                   const TEMtestValues& cookies) {
    std::unique_ptr<TEMpageHandler> page(new TEMpageHandler(path.c_str(), &server));
    for (const auto& value : query) {
        page->addGetValue(value.first.c_str(), value.second.c_str());
    }
    for (const auto& value : post) {
        page->addPostValue(value.first.c_str(), value.second.c_str());
    }
    for (const auto& value : cookies) {
        page->addCookie(value.first.c_str(), value.second.c_str());
    }
    return page;
}
