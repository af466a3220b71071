// Giving the terminal back whatever the end: the exit and fatal signals, std::terminate
// and exit() all call give_back before the process goes.
//
// Invariants: `active` is set exactly while curses owns the terminal, and give_back
// touches nothing else, so a handler may call it at any moment; the handlers are put in
// only while the terminal is held, and the ones saved before curses came are restored.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>

#include "pc/term/internal.h"

namespace pc::term {
namespace {

volatile std::sig_atomic_t active = 0;

constexpr int exit_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int fatal_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction saved_exit[std::size(exit_signals)], saved_fatal[std::size(fatal_signals)];
std::terminate_handler saved_terminate = nullptr;
bool exit_hook_registered = false;

void on_exit_signal(int signo) {
    give_back();
    _exit(128 + signo);
}

void on_fatal_signal(int signo) {
    give_back();
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

[[noreturn]] void on_terminate() {
    give_back();
    if (saved_terminate) saved_terminate();
    std::abort();
}

void install_handlers() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_exit_signal;
    for (std::size_t i = 0; i < std::size(exit_signals); ++i)
        sigaction(exit_signals[i], &sa, nullptr);
    sa.sa_handler = on_fatal_signal;
    sa.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i)
        sigaction(fatal_signals[i], &sa, nullptr);
    saved_terminate = std::set_terminate(on_terminate);
    if (!exit_hook_registered) {
        std::atexit(give_back);
        exit_hook_registered = true;
    }
}

}  // namespace

void give_back() {
    if (!active) return;
    active = 0;
    endwin();
    std::fflush(stdout);
}

void save_handlers() {
    for (std::size_t i = 0; i < std::size(exit_signals); ++i)
        sigaction(exit_signals[i], nullptr, &saved_exit[i]);
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i)
        sigaction(fatal_signals[i], nullptr, &saved_fatal[i]);
}

void hold() {
    active = 1;
    install_handlers();
}

bool held() { return active; }

void restore_handlers() {
    for (std::size_t i = 0; i < std::size(exit_signals); ++i)
        sigaction(exit_signals[i], &saved_exit[i], nullptr);
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i)
        sigaction(fatal_signals[i], &saved_fatal[i], nullptr);
    std::set_terminate(saved_terminate);
    saved_terminate = nullptr;
}

}  // namespace pc::term
