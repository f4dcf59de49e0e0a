// PLTreportThread.h - a test thread that owns a window and records the messages it gets.
//
// The thread starts the socket layer, so sockets selected for its window report there. Tests wait
// for what they expect with a generous time-out, and post markers to learn that everything queued
// before them has been handled.
#pragma once

#include "PLTsocket.h"
#include "PLTwindow.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class PLTreportThread {
public:
    /// The message sockets and look-ups report with.
    static constexpr uint32_t ReportMessage = PLT_WM_USER + 100;
    /// The message of markers.
    static constexpr uint32_t MarkerMessage = PLT_WM_USER + 101;

    struct Report {
        uint32_t Message;
        uint32_t Word1;
        uint32_t Word2;
    };

    PLTreportThread() {
        Thread = std::thread([this] { run(); });
        std::unique_lock<std::mutex> lock(Mutex);
        Changed.wait(lock, [this] { return Window != 0; });
    }
    ~PLTreportThread() {
        PLTpostMessage(Window, PLT_WM_QUIT, 0, 0);
        Thread.join();
    }
    PLTreportThread(const PLTreportThread&) = delete;
    PLTreportThread& operator=(const PLTreportThread&) = delete;

    uint32_t window() const { return Window; }

    /// Every message recorded so far, in order.
    std::vector<Report> reports() {
        std::lock_guard<std::mutex> lock(Mutex);
        return Reports;
    }
    /// The socket reports of the handle (or look-up reports of the task), in order.
    std::vector<Report> reportsOf(uint32_t handle) {
        std::vector<Report> found;
        for (const Report& report : reports()) {
            if (report.Message == ReportMessage && report.Word1 == handle) {
                found.push_back(report);
            }
        }
        return found;
    }
    /// How many reports of the event the handle has had.
    size_t count(uint32_t handle, uint32_t event) {
        size_t found = 0;
        for (const Report& report : reportsOf(handle)) {
            found += PLTselectEvent(report.Word2) == event;
        }
        return found;
    }
    /// Waits up to 10 s until the condition holds; true when it does.
    bool waitUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::unique_lock<std::mutex> lock(Mutex);
        for (;;) {
            // A report that comes while the condition is looked at is not waited for.
            const size_t seen = Reports.size();
            lock.unlock();
            if (condition()) {
                return true;
            }
            lock.lock();
            if (!Changed.wait_until(lock, deadline, [&] { return Reports.size() != seen; })) {
                lock.unlock();
                return condition();
            }
        }
    }
    /// Returns once everything queued for the window before this call has been handled.
    bool drain() {
        const uint32_t marker = ++Markers;
        PLTpostMessage(Window, MarkerMessage, marker, 0);
        return waitUntil([this, marker] {
            for (const Report& report : reports()) {
                if (report.Message == MarkerMessage && report.Word1 == marker) {
                    return true;
                }
            }
            return false;
        });
    }

private:
    static const char* className() {
        static const bool Registered = PLTregisterWindowClass("PLTreportWindow", procedure);
        (void)Registered;
        return "PLTreportWindow";
    }

    static std::mutex& ownersMutex() {
        static std::mutex Owners;
        return Owners;
    }
    static std::map<uint32_t, PLTreportThread*>& owners() {
        static std::map<uint32_t, PLTreportThread*> Owners;
        return Owners;
    }

    static uint32_t procedure(uint32_t window, uint32_t message, uint32_t word1, uint32_t word2) {
        PLTreportThread* owner = nullptr;
        {
            std::lock_guard<std::mutex> lock(ownersMutex());
            auto found = owners().find(window);
            owner = found == owners().end() ? nullptr : found->second;
        }
        if (owner && (message == ReportMessage || message == MarkerMessage)) {
            std::lock_guard<std::mutex> lock(owner->Mutex);
            owner->Reports.push_back(Report{message, word1, word2});
            owner->Changed.notify_all();
            return 1;
        }
        return PLTdefWindowProc(window, message, word1, word2);
    }

    void run() {
        uint16_t granted = 0;
        const int started = PLTsocketStartup(0x0101, &granted);
        const uint32_t window = PLTcreateWindow(className());
        {
            std::lock_guard<std::mutex> lock(ownersMutex());
            owners()[window] = this;
        }
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Window = window;
            Changed.notify_all();
        }
        PLTmessage message;
        while (started == 0 && PLTgetMessage(&message) > 0) {
            PLTdispatchMessage(message);
        }
        PLTdestroyWindow(window);
        {
            std::lock_guard<std::mutex> lock(ownersMutex());
            owners().erase(window);
        }
        PLTsocketCleanup();
    }

    std::thread Thread;
    std::mutex Mutex;
    std::condition_variable Changed;
    uint32_t Window = 0;
    uint32_t Markers = 0;
    std::vector<Report> Reports;
};
