// Giving the terminal back whatever the end: every signal whose default action ends
// the process, std::terminate and exit() all call give_back before the process goes.
//
// Invariants: `active` is set exactly while curses owns the terminal, and give_back
// touches nothing else, so a handler may call it at any moment; the handlers are put in
// only while the terminal is held, and the ones saved before curses came are restored.
// A signal handled here ends the process as that signal does by default (a shell sees
// 128+signal, a core where the signal dumps one); a signal found ignored stays ignored.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "pc/term/internal.h"

namespace pc::term {
namespace {

volatile std::sig_atomic_t active = 0;

// SIGKILL and SIGSTOP aside, whatever would end the process by default.
constexpr int fixed_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
    SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ,
    SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

struct sigaction saved[NSIG];
std::terminate_handler saved_terminate = nullptr;
bool exit_hook_registered = false;

// Calls f for every signal number that ends the process by default.
template <class F>
void each_ending_signal(F f) {
    for (int s : fixed_signals) f(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) f(s);  // real-time ones terminate too
}

void on_ending_signal(int signo) {
    give_back();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signo, &dfl, nullptr);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signo);
    pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
    raise(signo);
    _exit(128 + signo);  // only if the default action did not end the process
}

[[noreturn]] void on_terminate() {
    give_back();
    if (saved_terminate) saved_terminate();
    std::abort();
}

void install_handlers() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    // While one is handled the others wait: give_back runs once, then the process ends.
    each_ending_signal([&](int s) { sigaddset(&sa.sa_mask, s); });
    sa.sa_handler = on_ending_signal;
    each_ending_signal([&](int s) {
        if (saved[s].sa_handler != SIG_IGN) sigaction(s, &sa, nullptr);
    });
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

void end_as_interrupted() {
    give_back();
    signal(SIGINT, SIG_DFL);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
    raise(SIGINT);
    _exit(128 + SIGINT);
}

void save_handlers() {
    each_ending_signal([](int s) { sigaction(s, nullptr, &saved[s]); });
}

void hold() {
    active = 1;
    install_handlers();
}

bool held() { return active; }

void restore_handlers() {
    // Every one, so what curses put in goes too.
    each_ending_signal([](int s) { sigaction(s, &saved[s], nullptr); });
    std::set_terminate(saved_terminate);
    saved_terminate = nullptr;
}

}  // namespace pc::term
