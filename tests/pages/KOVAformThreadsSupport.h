// KOVAformThreadsSupport.h - what the forms' suites over a running service share: waiting for a
// condition, whether a loopback port takes connections, the start tags of saved elements and
// their attributes, and a request of a form's page through the real page handler as a reply.
#pragma once

#include "COLerror.h"
#include "HTPresponse.h"
#include "KOVApageRequestSupport.h"
#include "TestLoopback.h"

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

/// Whether the condition holds within 30 seconds, tested every 2 ms.
inline bool eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// The value of the attribute in an element's start tag; "(none)" without it.
inline std::string attribute(const std::string& tag, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos) {
        return "(none)";
    }
    const size_t start = at + key.size();
    return tag.substr(start, tag.find('"', start) - start);
}

/// The first start tag of the element in text, without its ">"; "" without one.
inline std::string startTag(const std::string& text, const std::string& element) {
    const size_t at = text.find("<" + element + " ");
    return at == std::string::npos ? "" : text.substr(at, text.find('>', at) - at);
}

/// Every start tag of the element in text, in order, each without its ">".
inline std::vector<std::string> startTags(const std::string& text, const std::string& element) {
    std::vector<std::string> tags;
    const std::string open = "<" + element + " ";
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        tags.push_back(text.substr(at, text.find('>', at) - at));
    }
    return tags;
}

/// What a form's page answered: its status, the redirect's target, its body and the "ErrorMessage"
/// the form posted back; for a rendering that failed (the web server's error page, 500), status
/// 500 and the error's description.
struct FormReply {
    int Status = 0;
    std::string Location, Body, Error, PostedError;
};

/// Renders the page file for the query and the posted values with the session's cookie; a token
/// goes only where the posted values hold one.
inline FormReply requestForm(TEMwebServer& web, uint64_t session, const std::string& file,
                             const KOVAvalues& query, const KOVAvalues& post) {
    std::unique_ptr<TEMpageHandler> page;
    std::unique_ptr<HTPresponse> response;
    FormReply reply;
    try {
        renderPage(page, response, web, file, query, post, session);
    } catch (const COLerror& error) {
        reply.Status = 500;
        reply.Error = error.Description();
        return reply;
    }
    reply.Status = response->status();
    const COLstring& location = response->header("Location");
    reply.Location.assign(location.c_str(), location.size());
    reply.Body = bodyOf(*response);
    const COLstring posted = page->postValue("ErrorMessage");
    reply.PostedError.assign(posted.c_str(), posted.size());
    return reply;
}
