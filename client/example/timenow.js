// Prints the time service's time value and its local date-time, as timenow.c does,
// from Node.js through the koffi FFI:
//
//   node timenow.js          through timeservice.dll
//   node timenow.js --raw    through the window message itself (user32), decoded by
//                            the DLL
//
// timeservice.dll is taken from beside this file, else by the system's DLL search;
// it must have the bitness of the Node.js that runs this. Exit status 0; 1 with
// "no time service" when no service answers; 3 when koffi or the DLL cannot be
// loaded.
'use strict';

const fs = require('fs');
const path = require('path');

const NoService = 1;
const CannotLoad = 3;

// The DLL's functions: exported by name, C calling convention (koffi's default).
function openDll(koffi) {
    const beside = path.join(__dirname, 'timeservice.dll');
    const dll = koffi.load(fs.existsSync(beside) ? beside : 'timeservice.dll');
    koffi.struct('TimeServiceDateTime', {
        year: 'int32_t',
        month: 'int32_t',
        day: 'int32_t',
        hour: 'int32_t',
        minute: 'int32_t',
        second: 'int32_t',
    });
    return {
        getTime: dll.func('int TimeServiceGetTime(uint32_t timeoutMs, _Out_ int32_t *seconds)'),
        decode: dll.func('void TimeServiceDecode(int32_t seconds, _Out_ TimeServiceDateTime *t)'),
    };
}

// The time value through the DLL, or null when no service answers.
function timeThroughDll(dll) {
    const seconds = [0];
    const TIMESERVICE_OK = 0;
    return dll.getTime(5000, seconds) === TIMESERVICE_OK ? seconds[0] : null;
}

// The same by hand: find the window by class and caption, send it WM_USER + 2000
// with request 2 and a timeout, and take the reply as a signed 32-bit number (a
// 64-bit process gets it sign-extended). user32 uses the stdcall convention.
function timeThroughMessage(koffi) {
    const user32 = koffi.load('user32.dll');
    koffi.pointer('HWND', koffi.opaque());
    const findWindow = user32.func('HWND __stdcall FindWindowA(const char *cls, const char *caption)');
    const sendMessageTimeout = user32.func(
        'intptr_t __stdcall SendMessageTimeoutA(HWND window, uint32_t msg, uintptr_t wParam, ' +
            'intptr_t lParam, uint32_t flags, uint32_t timeoutMs, _Out_ uintptr_t *result)');
    const WM_TIMESERVICE = 0x0400 + 2000;
    const TS_GETTIME = 2;
    const SMTO_NORMAL = 0;
    const window = findWindow('TfrmZentibTimeProvider', 'Timeprovider');
    if (!window) return null;
    const reply = [0];
    if (!sendMessageTimeout(window, WM_TIMESERVICE, TS_GETTIME, 0, SMTO_NORMAL, 5000, reply))
        return null;
    return Number(BigInt.asIntN(32, BigInt(reply[0])));
}

function main() {
    let koffi, dll;
    try {
        koffi = require('koffi');
        dll = openDll(koffi);
    } catch (e) {
        process.stderr.write(`timenow: cannot load koffi or timeservice.dll: ${e.message}\n`);
        return CannotLoad;
    }
    const seconds = process.argv.includes('--raw') ? timeThroughMessage(koffi) : timeThroughDll(dll);
    if (seconds === null) {
        process.stderr.write('no time service\n');
        return NoService;
    }
    const t = {};
    dll.decode(seconds, t);
    const two = (n) => String(n).padStart(2, '0');
    process.stdout.write(
        `${seconds} = ${String(t.year).padStart(4, '0')}-${two(t.month)}-${two(t.day)} ` +
            `${two(t.hour)}:${two(t.minute)}:${two(t.second)}\n`);
    return 0;
}

process.exitCode = main();
