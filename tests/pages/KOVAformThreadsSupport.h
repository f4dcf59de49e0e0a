// KOVAformThreadsSupport.h - what the forms' suites over a running service share: waiting for a
// condition, whether a loopback port takes connections, an attribute of a saved element, and a
// request of a form's page through the real page handler (kept for the checks, or as a reply).
#pragma once

#include "COLerror.h"
#include "HTPresponse.h"
#include "KOVAformToken.h"
#include "TEMpageHandler.h"
#include "TEMwebServer.h"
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

/// Renders the page file for the query and the posted values, as the session's browser asks for it
/// (with the session's token unless withToken is false); page and response keep the rendering for
/// the checks. The body, or "failed: " and the error it threw.
inline std::string requestPage(std::unique_ptr<TEMpageHandler>& page, std::unique_ptr<HTPresponse>& response,
                               TEMwebServer& web, uint64_t session, const std::string& file,
                               const std::map<std::string, std::string>& query,
                               const std::map<std::string, std::string>& post, bool withToken,
                               const std::string& token) {
    page.reset(new TEMpageHandler(file.c_str(), &web));
    for (const auto& value : query) {
        page->addGetValue(value.first.c_str(), value.second.c_str());
    }
    for (const auto& value : post) {
        page->addPostValue(value.first.c_str(), value.second.c_str());
    }
    if (!post.empty() && withToken) {
        page->addPostValue(KOVAformToken::Name, token.c_str());
    }
    page->addCookie("SessionID", std::to_string(session).c_str());
    response.reset(new HTPresponse(web.contentTypes()));
    response->setStatus(200);
    try {
        page->render(*response);
    } catch (const COLerror& error) {
        return "failed: " + std::string(error.Description());
    }
    const auto* bytes = reinterpret_cast<const char*>(response->bodyData());
    return bytes ? std::string(bytes, response->bodyLength()) : std::string();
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
                             const std::map<std::string, std::string>& query,
                             const std::map<std::string, std::string>& post) {
    TEMpageHandler page(file.c_str(), &web);
    for (const auto& value : query) {
        page.addGetValue(value.first.c_str(), value.second.c_str());
    }
    for (const auto& value : post) {
        page.addPostValue(value.first.c_str(), value.second.c_str());
    }
    page.addCookie("SessionID", std::to_string(session).c_str());
    HTPresponse response(web.contentTypes());
    response.setStatus(200);
    FormReply reply;
    try {
        page.render(response);
    } catch (const COLerror& error) {
        reply.Status = 500;
        reply.Error = error.Description();
        return reply;
    }
    reply.Status = response.status();
    const COLstring& location = response.header("Location");
    reply.Location.assign(location.c_str(), location.size());
    const auto* bytes = reinterpret_cast<const char*>(response.bodyData());
    reply.Body = bytes ? std::string(bytes, response.bodyLength()) : std::string();
    const COLstring posted = page.postValue("ErrorMessage");
    reply.PostedError.assign(posted.c_str(), posted.size());
    return reply;
}
