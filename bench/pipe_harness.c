/* The one harness of the batch and coprocess benchmarks, the same natively, under
   Wine 8 and inside Wine 10's root file system (hence C, linked statically: nothing
   else is there). The program is started as given, each figure to stdout:
     pipe_harness batch IN OUT PROGRAM [ARGUMENTS...]
         the seconds from its start until it has ended, IN its standard input, OUT its
         standard output
     pipe_harness roundtrip LINES TEXT PROGRAM [ARGUMENTS...]
         TEXT and a newline written, the answer up to its newline awaited, LINES times
         after a warm-up of 100; each round trip in microseconds, one a line */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int Batch(const char* in, const char* out, char** program) {
    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        const int i = open(in, O_RDONLY), o = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (i < 0 || o < 0 || dup2(i, 0) < 0 || dup2(o, 1) < 0) _exit(126);
        execvp(program[0], program);
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) < 0) return 1;
    const double elapsed = Now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s ended with status %d\n", program[0], status);
        return 1;
    }
    printf("%.6f\n", elapsed);
    return 0;
}

static int RoundTrips(long lines, const char* text, char** program) {
    int in[2], out[2];
    if (pipe(in) < 0 || pipe(out) < 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
        if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0) _exit(126);
        close(in[1]);
        close(out[0]);
        execvp(program[0], program);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    char line[256], answer[256];
    const int n = snprintf(line, sizeof line, "%s\n", text);
    if (child < 0 || n <= 0 || n >= (int)sizeof line) return 1;
    for (long i = 0; i < lines + 100; ++i) {
        const double start = Now();
        if (write(in[1], line, (size_t)n) != n) return 1;
        size_t got = 0;
        while (got == 0 || answer[got - 1] != '\n') {
            const ssize_t r = read(out[0], answer + got, sizeof answer - got);
            if (r <= 0) {
                fprintf(stderr, "%s gave no answer\n", program[0]);
                return 1;
            }
            got += (size_t)r;
            if (got == sizeof answer) got = 0;
        }
        if (i >= 100) printf("%.2f\n", (Now() - start) * 1e6);
    }
    close(in[1]);
    int status = 0;
    waitpid(child, &status, 0);
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 4 && strcmp(argv[1], "batch") == 0) return Batch(argv[2], argv[3], argv + 4);
    if (argc > 4 && strcmp(argv[1], "roundtrip") == 0)
        return RoundTrips(atol(argv[2]), argv[3], argv + 4);
    fprintf(stderr,
            "usage: pipe_harness batch IN OUT PROGRAM... | roundtrip LINES TEXT PROGRAM...\n");
    return 2;
}
