#pragma once
// The settings one run works with, taken from the component when it starts.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/methods/MemoryBudget.h"
#include "engine/run/RunTypes.h"
#include "platform/Types.h"

namespace tamarack {

class TOutputFolderCache;

struct TRunOptions {
    // Where files go; empty is the current directory.
    String DestDir;
    bool RecreateDirs = false;
    // Stored folders that start with one of these (case aside) lose that start.
    std::vector<String> StrippedFolders;
    // Every entry, marked or not.
    bool DoAll = false;
    TUZOverwriteMode OverwriteMode = Prompt;
    bool ReplaceReadOnly = false;
    bool RetainAttributes = true;
    bool RestoreSymlinks = true;
    bool FlushFilesOnClose = false;
    int32_t BufferedStreamSize = 8192;
    // Shared by the decoders of every run that holds it.
    std::shared_ptr<TMemoryBudget> MemoryBudget = ProcessMemoryBudget();
    // 0: a decoder that splits one entry takes the cores.
    int32_t DecoderThreads = 0;
    // The folders of an extraction of several runs, kept open from one run
    // to the next; null: the run keeps its own.
    std::shared_ptr<TOutputFolderCache> OutputFolders;

    RawBytes Password;
    // Data encrypted before it was compressed is decrypted after decoding.
    bool EncryptBeforeCompress = false;
    // Takes any check byte of a traditional encryption header.
    bool AnyCheckByte = false;
    // Decrypts in place of the built-in ciphers, with the password then in use.
    std::function<void(uint8_t* Data, int32_t Count, const RawBytes& Password)> DecryptHook;
};

} // namespace tamarack
