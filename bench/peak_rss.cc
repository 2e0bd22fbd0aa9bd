// Runs a command and reports its peak resident memory, measured from a small
// parent: a child forked by a large one (a Python driver) would report the
// parent's memory instead.
//   peak_rss COMMAND [ARGUMENTS...]   prints "peak_rss_kib N" on standard error
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int count, char** arguments) {
    if (count < 2) {
        std::fprintf(stderr, "usage: peak_rss COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    pid_t child = fork();
    if (child == 0) {
        execvp(arguments[1], arguments + 1);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (child < 0 || wait4(child, &status, 0, &usage) < 0) {
        return 126;
    }
    std::fprintf(stderr, "peak_rss_kib %ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
