// TPpmdModel: contexts, their statistics and how they grow, and the decoding
// of one symbol.
//
// Format notes:
//   - A context is one unit: its symbol count less one, flags, the sum of
//     its frequencies, its symbol list and its suffix (the context one
//     symbol shorter). A context of one symbol keeps that symbol's state in
//     place of the sum and the list.
//   - A symbol state is 6 bytes: symbol, frequency and successor, the
//     context that follows it. A successor below UnitsStart points into the
//     text area instead: that context has not been built yet.
//   - Flags: 0x04 the context was rescaled, 0x08 it holds a symbol of 0x40
//     or more, 0x10 the symbol that led to it is one.
//   - The model's memory size, order and restoration method come from the
//     entry's header and decide every step: a decoder differing in any
//     detail of growth or allocation loses the stream.
#include "engine/methods/PpmdModel.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tamarack {

struct TPpmdModel::TState {
    uint8_t Symbol;
    uint8_t Freq;
    uint16_t SuccessorLow;
    uint16_t SuccessorHigh;
};

struct TPpmdModel::TContext {
    uint8_t NumStats;  // symbols less one
    uint8_t Flags;
    uint16_t SummFreq;
    uint32_t Stats;
    uint32_t Suffix;
};


namespace {

constexpr uint32_t MaxFreq = 124;
constexpr uint32_t IntBits = 7;
constexpr uint32_t PeriodBits = 7;
constexpr uint32_t BinScale = 1 << (IntBits + PeriodBits);
// Contexts deeper than this survive a cut-off only with a successor.
constexpr uint32_t CutOffKeepOrder = 9;

constexpr uint8_t ExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
constexpr uint16_t InitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                    0x64A1, 0x5ABC, 0x6632, 0x6051};

uint32_t GetMean(uint32_t Summ) { return (Summ + (1 << (PeriodBits - 2))) >> PeriodBits; }

uint8_t HighSymbolFlag(uint8_t Symbol) { return Symbol >= 0x40 ? 0x08 : 0x00; }

} // namespace

TPpmdModel::TPpmdModel(uint32_t MaxOrder, uint32_t MemorySize, TPpmdRestoration Restoration, bool HugePages)
    : FMemory(MemorySize, HugePages), FMaxOrder(MaxOrder), FRestoration(Restoration)
{
    FNumStatsToBinIndex[0] = 0;
    FNumStatsToBinIndex[1] = 2;
    std::fill(FNumStatsToBinIndex + 2, FNumStatsToBinIndex + 11, uint8_t(4));
    std::fill(FNumStatsToBinIndex + 11, FNumStatsToBinIndex + 256, uint8_t(6));
    // 0 to 4 map to themselves, then each value m covers m - 4 counts.
    uint32_t i = 0;
    for (; i < 5; ++i)
        FNumStatsToIndex[i] = uint8_t(i);
    for (uint32_t m = i, k = 1; i < 260; ++i) {
        FNumStatsToIndex[i] = uint8_t(m);
        if (--k == 0)
            k = ++m - 4;
    }
    // Never updated: its shift is already at the end of the period.
    FDummySee = {0, PeriodBits, 64};
    RestartModel();
}

TPpmdModel::TContext* TPpmdModel::Context(uint32_t Offset) const
{
    return reinterpret_cast<TContext*>(FMemory.Ptr(Offset));
}

TPpmdModel::TState* TPpmdModel::Stats(const TContext* Ctx) const
{
    return reinterpret_cast<TState*>(FMemory.Ptr(Ctx->Stats));
}

TPpmdModel::TContext* TPpmdModel::Suffix(const TContext* Ctx) const
{
    return Context(Ctx->Suffix);
}

TPpmdModel::TState* TPpmdModel::OneState(TContext* Ctx)
{
    return reinterpret_cast<TState*>(&Ctx->SummFreq);
}

uint32_t TPpmdModel::Successor(const TState* State)
{
    return State->SuccessorLow | uint32_t(State->SuccessorHigh) << 16;
}

void TPpmdModel::PrefetchSuccessor(const TState* State) const
{
    __builtin_prefetch(FMemory.Ptr(Successor(State)));
}

void TPpmdModel::SetSuccessor(TState* State, uint32_t Successor)
{
    State->SuccessorLow = uint16_t(Successor);
    State->SuccessorHigh = uint16_t(Successor >> 16);
}

void TPpmdModel::RestartModel()
{
    static_assert(sizeof(TState) == 6 && sizeof(TContext) == PpmdUnitSize);
    FMemory.Reset();
    FOrderFall = FMaxOrder;
    FRunLength = FInitRL = -int32_t(std::min<uint32_t>(FMaxOrder, 12)) - 1;
    FPrevSuccess = 0;

    // The root: every byte once.
    FMinContext = FMaxContext = static_cast<TContext*>(FMemory.AllocContext());
    FMinContext->Suffix = 0;
    FMinContext->NumStats = 255;
    FMinContext->Flags = 0;
    FMinContext->SummFreq = 256 + 1;
    FFoundState = static_cast<TState*>(FMemory.AllocUnits(256 / 2));
    FMinContext->Stats = FMemory.Offset(FFoundState);
    for (uint32_t i = 0; i < 256; ++i) {
        FFoundState[i].Symbol = uint8_t(i);
        FFoundState[i].Freq = 1;
        SetSuccessor(&FFoundState[i], 0);
    }

    // Both tables have a row per group of counts (frequencies for BinSumm,
    // symbol counts for SEE) and start from the largest count of the group.
    for (uint32_t row = 0, count = 0; row < 25; ++row) {
        while (FNumStatsToIndex[count + 1] == row)
            ++count;
        for (uint32_t k = 0; k < 8; ++k) {
            const uint16_t value = uint16_t(BinScale - InitBinEsc[k] / (count + 2));
            for (uint32_t m = 0; m < 64; m += 8)
                FBinSumm[row][k + m] = value;
        }
    }
    for (uint32_t row = 0, count = 0; row < 24; ++row) {
        while (FNumStatsToIndex[count + 3] == row + 3)
            ++count;
        for (TSee& see : FSee[row]) {
            see.Shift = PeriodBits - 4;
            see.Summ = uint16_t((2 * count + 5) << see.Shift);
            see.Count = 7;
        }
    }
}

// Halves the frequencies of MinContext after one grew too large, keeping the
// list sorted by frequency, and drops the symbols that reach 0.
void TPpmdModel::Rescale()
{
    TContext* const ctx = FMinContext;
    TState* const stats = Stats(ctx);
    TState* s = FFoundState;
    // The found symbol moves to the front.
    {
        const TState found = *s;
        for (; s != stats; --s)
            s[0] = s[-1];
        *s = found;
    }
    uint32_t escFreq = ctx->SummFreq - s->Freq;
    s->Freq = uint8_t(s->Freq + 4);
    const uint32_t adder = FOrderFall != 0 ? 1 : 0;
    s->Freq = uint8_t((s->Freq + adder) >> 1);
    uint32_t sumFreq = s->Freq;

    uint32_t i = ctx->NumStats;
    do {
        escFreq -= (++s)->Freq;
        s->Freq = uint8_t((s->Freq + adder) >> 1);
        sumFreq += s->Freq;
        if (s[0].Freq > s[-1].Freq) {
            TState* s1 = s;
            const TState moved = *s1;
            do
                s1[0] = s1[-1];
            while (--s1 != stats && moved.Freq > s1[-1].Freq);
            *s1 = moved;
        }
    } while (--i);

    if (s->Freq == 0) {
        const uint32_t numStats = ctx->NumStats;
        do {
            ++i;
        } while ((--s)->Freq == 0);
        escFreq += i;
        ctx->NumStats = uint8_t(ctx->NumStats - i);
        if (ctx->NumStats == 0) {
            TState only = *stats;
            only.Freq = uint8_t(std::min<uint32_t>((2 * only.Freq + escFreq - 1) / escFreq, MaxFreq / 3));
            FMemory.FreeUnits(stats, (numStats + 2) >> 1);
            ctx->Flags = uint8_t((ctx->Flags & 0x10) + HighSymbolFlag(only.Symbol));
            *(FFoundState = OneState(ctx)) = only;
            return;
        }
        const uint32_t n0 = (numStats + 2) >> 1;
        const uint32_t n1 = (ctx->NumStats + 2) >> 1;
        if (n0 != n1)
            ctx->Stats = FMemory.Offset(FMemory.ShrinkUnits(stats, n0, n1));
        ctx->Flags &= ~0x08;
        TState* t = Stats(ctx);
        for (uint32_t k = 0; k <= ctx->NumStats; ++k)
            ctx->Flags |= HighSymbolFlag(t[k].Symbol);
    }
    ctx->SummFreq = uint16_t(sumFreq + escFreq - (escFreq >> 1));
    ctx->Flags |= 0x04;
    FFoundState = Stats(ctx);
}

// Moves Ctx's list into a block for its present count (it had OldNU units)
// and, with Scale 1, halves its frequencies.
void TPpmdModel::Refresh(TContext* Ctx, uint32_t OldNU, uint32_t Scale)
{
    uint32_t i = Ctx->NumStats;
    TState* s = static_cast<TState*>(FMemory.ShrinkUnits(Stats(Ctx), OldNU, (i + 2) >> 1));
    Ctx->Stats = FMemory.Offset(s);
    uint32_t flags = (Ctx->Flags & (0x10 + 0x04 * Scale)) + HighSymbolFlag(s->Symbol);
    uint32_t escFreq = Ctx->SummFreq - s->Freq;
    uint32_t sumFreq = s->Freq = uint8_t((s->Freq + Scale) >> Scale);
    do {
        escFreq -= (++s)->Freq;
        sumFreq += s->Freq = uint8_t((s->Freq + Scale) >> Scale);
        flags |= HighSymbolFlag(s->Symbol);
    } while (--i);
    Ctx->SummFreq = uint16_t(sumFreq + ((escFreq + Scale) >> Scale));
    Ctx->Flags = uint8_t(flags);
}

// Drops from the tree below Ctx every symbol whose successor was never
// built and every context past the maximum order; answers what remains of
// Ctx (0 when nothing).
uint32_t TPpmdModel::CutOff(TContext* Ctx, uint32_t Order)
{
    if (Ctx->NumStats == 0) {
        TState* s = OneState(Ctx);
        if (FMemory.Ptr(Successor(s)) >= FMemory.UnitsStart) {
            if (Order < FMaxOrder)
                SetSuccessor(s, CutOff(Context(Successor(s)), Order + 1));
            else
                SetSuccessor(s, 0);
            if (Successor(s) != 0 || Order <= CutOffKeepOrder)
                return FMemory.Offset(Ctx);
        }
        FMemory.SpecialFreeUnit(Ctx);
        return 0;
    }

    const uint32_t nu = (uint32_t(Ctx->NumStats) + 2) >> 1;
    Ctx->Stats = FMemory.Offset(FMemory.MoveUnitsUp(Stats(Ctx), nu));
    int32_t last = Ctx->NumStats;
    for (TState* s = Stats(Ctx) + last; s >= Stats(Ctx); --s) {
        if (FMemory.Ptr(Successor(s)) < FMemory.UnitsStart) {
            // Swapped behind the symbols that stay.
            TState* s2 = Stats(Ctx) + last--;
            SetSuccessor(s, 0);
            std::swap(*s, *s2);
        } else if (Order < FMaxOrder) {
            SetSuccessor(s, CutOff(Context(Successor(s)), Order + 1));
        } else {
            SetSuccessor(s, 0);
        }
    }
    if (last != Ctx->NumStats && Order != 0) {
        Ctx->NumStats = uint8_t(last);
        TState* s = Stats(Ctx);
        if (last < 0) {
            FMemory.FreeUnits(s, nu);
            FMemory.SpecialFreeUnit(Ctx);
            return 0;
        }
        if (last == 0) {
            Ctx->Flags = uint8_t((Ctx->Flags & 0x10) + HighSymbolFlag(s->Symbol));
            *OneState(Ctx) = *s;
            FMemory.FreeUnits(s, nu);
            OneState(Ctx)->Freq = uint8_t((uint32_t(OneState(Ctx)->Freq) + 11) >> 3);
        } else {
            Refresh(Ctx, nu, Ctx->SummFreq > 16 * uint32_t(last) ? 1 : 0);
        }
    }
    return FMemory.Offset(Ctx);
}

// Memory ran out while the contexts from MaxContext down to StopAt (not
// included) had the new symbol added: takes it out of them again, then
// restarts the model or cuts it down to three quarters of its memory.
void TPpmdModel::RestoreModel(TContext* StopAt)
{
    FMemory.Text = FMemory.TextStart();
    TContext* c = FMaxContext;
    for (; c != StopAt; c = Suffix(c)) {
        if (--c->NumStats == 0) {
            TState* s = Stats(c);
            c->Flags = uint8_t((c->Flags & 0x10) + HighSymbolFlag(s->Symbol));
            *OneState(c) = *s;
            FMemory.SpecialFreeUnit(s);
            OneState(c)->Freq = uint8_t((uint32_t(OneState(c)->Freq) + 11) >> 3);
        } else {
            Refresh(c, (uint32_t(c->NumStats) + 3) >> 1, 0);
        }
    }
    for (; c != FMinContext; c = Suffix(c)) {
        if (c->NumStats == 0) {
            OneState(c)->Freq = uint8_t(OneState(c)->Freq - (OneState(c)->Freq >> 1));
        } else {
            c->SummFreq = uint16_t(c->SummFreq + 4);
            if (c->SummFreq > 128 + 4 * uint32_t(c->NumStats))
                Refresh(c, (uint32_t(c->NumStats) + 2) >> 1, 1);
        }
    }

    if (FRestoration == prRestart || FMemory.UsedMemory() < (FMemory.Size() >> 1)) {
        RestartModel();
        return;
    }
    while (FMaxContext->Suffix != 0)
        FMaxContext = Suffix(FMaxContext);
    do {
        CutOff(FMaxContext, 0);
        FMemory.ExpandTextArea();
    } while (FMemory.UsedMemory() > 3 * (FMemory.Size() >> 2));
    FMemory.GlueSoon();
    FOrderFall = FMaxOrder;
}

// Builds the contexts that follow the found symbol in Ctx and its suffixes
// whose successors still point into the text; FirstState, when given, is
// the found symbol's state in Ctx's suffix. Null once memory is used up.
TPpmdModel::TContext* TPpmdModel::CreateSuccessors(bool Skip, TState* FirstState, TContext* Ctx)
{
    const uint32_t upBranch = Successor(FFoundState);
    TState* ps[PpmdMaxOrder + 1];
    uint32_t numPs = 0;
    if (!Skip)
        ps[numPs++] = FFoundState;

    TContext* c = Ctx;
    while (c->Suffix != 0) {
        c = Suffix(c);
        TState* s;
        if (FirstState != nullptr) {
            s = FirstState;
            FirstState = nullptr;
        } else if (c->NumStats != 0) {
            for (s = Stats(c); s->Symbol != FFoundState->Symbol; ++s) {
            }
            if (s->Freq < MaxFreq - 9) {
                ++s->Freq;
                ++c->SummFreq;
            }
        } else {
            s = OneState(c);
            s->Freq = uint8_t(s->Freq + ((Suffix(c)->NumStats == 0) & (s->Freq < 24)));
        }
        if (Successor(s) != upBranch) {
            c = Context(Successor(s));
            break;
        }
        // One per order at most; a damaged model must not write past it.
        if (numPs == PpmdMaxOrder + 1)
            return nullptr;
        ps[numPs++] = s;
    }
    if (numPs == 0)
        return c;

    TState upState;
    upState.Symbol = *FMemory.Ptr(upBranch);
    SetSuccessor(&upState, upBranch + 1);
    const uint8_t flags = uint8_t((FFoundState->Symbol >= 0x40 ? 0x10 : 0) + HighSymbolFlag(upState.Symbol));
    if (c->NumStats == 0) {
        upState.Freq = OneState(c)->Freq;
    } else {
        TState* s = Stats(c);
        while (s->Symbol != upState.Symbol)
            ++s;
        const uint32_t cf = s->Freq - 1u;
        const uint32_t s0 = c->SummFreq - c->NumStats - cf;
        upState.Freq = uint8_t(1 + (2 * cf <= s0 ? (5 * cf > s0 ? 1 : 0) : (cf + 2 * s0 - 3) / s0));
    }

    do {
        TContext* child = static_cast<TContext*>(FMemory.AllocContext());
        if (child == nullptr)
            return nullptr;
        child->NumStats = 0;
        child->Flags = flags;
        *OneState(child) = upState;
        child->Suffix = FMemory.Offset(c);
        SetSuccessor(ps[--numPs], FMemory.Offset(child));
        c = child;
    } while (numPs != 0);
    return c;
}

// The found symbol had no successor: points it, and the states of the same
// symbol in the suffixes that had none either, at the text, and answers the
// successor of the first suffix state that had one (built if it was still
// text). Null once memory is used up.
TPpmdModel::TContext* TPpmdModel::ReduceOrder(TState* FirstState, TContext* Ctx)
{
    TContext* const start = Ctx;
    const uint32_t upBranch = FMemory.Offset(FMemory.Text);
    SetSuccessor(FFoundState, upBranch);
    ++FOrderFall;

    TContext* c = Ctx;
    TState* s;
    for (;;) {
        if (FirstState != nullptr) {
            c = Suffix(c);
            s = FirstState;
            FirstState = nullptr;
        } else {
            if (c->Suffix == 0)
                return c;
            c = Suffix(c);
            if (c->NumStats != 0) {
                for (s = Stats(c); s->Symbol != FFoundState->Symbol; ++s) {
                }
                if (s->Freq < MaxFreq - 9) {
                    s->Freq = uint8_t(s->Freq + 2);
                    c->SummFreq = uint16_t(c->SummFreq + 2);
                }
            } else {
                s = OneState(c);
                s->Freq = uint8_t(s->Freq + (s->Freq < 32));
            }
        }
        if (Successor(s) != 0)
            break;
        SetSuccessor(s, upBranch);
        ++FOrderFall;
    }

    if (Successor(s) <= upBranch) {
        TState* const found = FFoundState;
        FFoundState = s;
        TContext* successor = CreateSuccessors(false, nullptr, c);
        SetSuccessor(s, successor == nullptr ? 0 : FMemory.Offset(successor));
        FFoundState = found;
    }
    if (FOrderFall == 1 && start == FMaxContext) {
        SetSuccessor(FFoundState, Successor(s));
        --FMemory.Text;
    }
    return Successor(s) == 0 ? nullptr : Context(Successor(s));
}

// Adds the found symbol to the contexts from MaxContext down to
// MinContext, which did not know it, builds the next context where needed,
// and makes it the next MinContext and MaxContext.
void TPpmdModel::UpdateModel()
{
    uint32_t fSuccessor = Successor(FFoundState);
    const uint32_t fFreq = FFoundState->Freq;
    const uint8_t fSymbol = FFoundState->Symbol;
    TState* s = nullptr;

    if (fFreq < MaxFreq / 4 && FMinContext->Suffix != 0) {
        TContext* suffix = Suffix(FMinContext);
        if (suffix->NumStats == 0) {
            s = OneState(suffix);
            if (s->Freq < 32)
                ++s->Freq;
        } else {
            s = Stats(suffix);
            if (s->Symbol != fSymbol) {
                do {
                    ++s;
                } while (s->Symbol != fSymbol);
                if (s[0].Freq >= s[-1].Freq) {
                    std::swap(s[0], s[-1]);
                    --s;
                }
            }
            if (s->Freq < MaxFreq - 9) {
                s->Freq = uint8_t(s->Freq + 2);
                suffix->SummFreq = uint16_t(suffix->SummFreq + 2);
            }
        }
    }

    TContext* c = FMaxContext;
    if (FOrderFall == 0 && fSuccessor != 0) {
        TContext* cs = CreateSuccessors(true, s, FMinContext);
        if (cs == nullptr) {
            SetSuccessor(FFoundState, 0);
            RestoreModel(c);
        } else {
            SetSuccessor(FFoundState, FMemory.Offset(cs));
            FMaxContext = cs;
        }
        return;
    }

    *FMemory.Text++ = fSymbol;
    uint32_t successor = FMemory.Offset(FMemory.Text);
    if (FMemory.Text >= FMemory.UnitsStart) {
        RestoreModel(c);
        return;
    }

    if (fSuccessor == 0 || FMemory.Ptr(fSuccessor) < FMemory.UnitsStart) {
        TContext* cs = fSuccessor == 0 ? ReduceOrder(s, FMinContext)
                                       : CreateSuccessors(false, s, FMinContext);
        if (cs == nullptr) {
            RestoreModel(c);
            return;
        }
        fSuccessor = FMemory.Offset(cs);
    }
    if (--FOrderFall == 0) {
        successor = fSuccessor;
        FMemory.Text -= (FMaxContext != FMinContext);
    }

    const uint32_t ns = FMinContext->NumStats;
    const uint32_t s0 = FMinContext->SummFreq - ns - fFreq;
    const uint8_t flag = HighSymbolFlag(fSymbol);
    for (; c != FMinContext; c = Suffix(c)) {
        const uint32_t ns1 = c->NumStats;
        if (ns1 != 0) {
            if ((ns1 & 1) != 0) {
                // The list fills its units: it needs one more.
                void* grown = FMemory.ExpandUnits(Stats(c), (ns1 + 1) >> 1);
                if (grown == nullptr) {
                    RestoreModel(c);
                    return;
                }
                c->Stats = FMemory.Offset(grown);
            }
            c->SummFreq = uint16_t(c->SummFreq + (3 * ns1 + 1 < ns));
        } else {
            TState* s2 = static_cast<TState*>(FMemory.AllocUnits(1));
            if (s2 == nullptr) {
                RestoreModel(c);
                return;
            }
            *s2 = *OneState(c);
            c->Stats = FMemory.Offset(s2);
            s2->Freq = s2->Freq < MaxFreq / 4 - 1 ? uint8_t(s2->Freq << 1) : uint8_t(MaxFreq - 4);
            c->SummFreq = uint16_t(s2->Freq + FInitEsc + (ns > 2));
        }
        uint32_t cf = 2 * fFreq * (c->SummFreq + 6u);
        const uint32_t sf = s0 + c->SummFreq;
        if (cf < 6 * sf) {
            cf = 1 + (cf > sf) + (cf >= 4 * sf);
            c->SummFreq = uint16_t(c->SummFreq + 4);
        } else {
            cf = 4 + (cf > 9 * sf) + (cf > 12 * sf) + (cf > 15 * sf);
            c->SummFreq = uint16_t(c->SummFreq + cf);
        }
        TState* added = Stats(c) + ns1 + 1;
        SetSuccessor(added, successor);
        added->Symbol = fSymbol;
        added->Freq = uint8_t(cf);
        c->Flags |= flag;
        c->NumStats = uint8_t(ns1 + 1);
    }
    FMaxContext = FMinContext = Context(fSuccessor);
}

// Moves on to the found symbol's successor when it is built and the model
// is at full order, else grows the model first.
void TPpmdModel::NextContext()
{
    TContext* c = Context(Successor(FFoundState));
    if (FOrderFall == 0 && reinterpret_cast<uint8_t*>(c) > FMemory.Text) {
        FMinContext = FMaxContext = c;
    } else {
        UpdateModel();
        FMinContext = FMaxContext;
    }
}

// The first symbol of a list was decoded.
void TPpmdModel::UpdateFirst()
{
    FPrevSuccess = 2 * FFoundState->Freq >= FMinContext->SummFreq ? 1 : 0;
    FRunLength += int32_t(FPrevSuccess);
    FMinContext->SummFreq = uint16_t(FMinContext->SummFreq + 4);
    FFoundState->Freq = uint8_t(FFoundState->Freq + 4);
    if (FFoundState->Freq > MaxFreq)
        Rescale();
    NextContext();
}

// Another symbol of a list was decoded: it moves up past a less frequent
// neighbour.
void TPpmdModel::UpdateFirstOfMany()
{
    TState* s = FFoundState;
    s->Freq = uint8_t(s->Freq + 4);
    FMinContext->SummFreq = uint16_t(FMinContext->SummFreq + 4);
    if (s[0].Freq > s[-1].Freq) {
        std::swap(s[0], s[-1]);
        FFoundState = --s;
        if (s->Freq > MaxFreq)
            Rescale();
    }
    NextContext();
}

void TPpmdModel::UpdateBinary()
{
    FFoundState->Freq = uint8_t(FFoundState->Freq + (FFoundState->Freq < 196));
    FPrevSuccess = 1;
    ++FRunLength;
    NextContext();
}

// A symbol was decoded after escapes.
void TPpmdModel::UpdateMasked()
{
    FMinContext->SummFreq = uint16_t(FMinContext->SummFreq + 4);
    FFoundState->Freq = uint8_t(FFoundState->Freq + 4);
    if (FFoundState->Freq > MaxFreq)
        Rescale();
    FRunLength = FInitRL;
    UpdateModel();
    FMinContext = FMaxContext;
}

uint16_t& TPpmdModel::BinaryProbability()
{
    const TState* s = OneState(FMinContext);
    return FBinSumm[FNumStatsToIndex[s->Freq - 1]]
                   [FNumStatsToBinIndex[Suffix(FMinContext)->NumStats] + FPrevSuccess
                    + FMinContext->Flags + ((FRunLength >> 26) & 0x20)];
}

TPpmdModel::TSee* TPpmdModel::MakeEscapeFrequency(uint32_t NumMasked, uint32_t& EscapeFrequency)
{
    const TContext* mc = FMinContext;
    const uint32_t numStats = mc->NumStats;
    if (numStats == 0xFF) {
        EscapeFrequency = 1;
        return &FDummySee;
    }
    TSee* see = &FSee[FNumStatsToIndex[numStats + 2] - 3]
                     [(mc->SummFreq > 11 * (numStats + 1)) + 2 * (2 * numStats < Suffix(mc)->NumStats + NumMasked)
                      + mc->Flags];
    const uint32_t r = see->Summ >> see->Shift;
    see->Summ = uint16_t(see->Summ - r);
    EscapeFrequency = r + (r == 0);
    return see;
}

int32_t TPpmdModel::DecodeSymbol(TPpmdRangeDecoder& Rc)
{
    if (FMinContext->NumStats != 0) {
        TState* s = Stats(FMinContext);
        // The contexts after the two likeliest symbols are the likeliest
        // next ones: their loads overlap the decoding of this symbol.
        PrefetchSuccessor(s);
        PrefetchSuccessor(s + 1);
        const uint32_t count = Rc.Threshold(FMinContext->SummFreq);
        uint32_t hiCnt = s->Freq;
        if (count < hiCnt) {
            Rc.Decode(0, s->Freq);
            FFoundState = s;
            const uint8_t symbol = s->Symbol;
            UpdateFirst();
            return symbol;
        }
        FPrevSuccess = 0;
        uint32_t i = FMinContext->NumStats;
        do {
            if ((hiCnt += (++s)->Freq) > count) {
                Rc.Decode(hiCnt - s->Freq, s->Freq);
                FFoundState = s;
                const uint8_t symbol = s->Symbol;
                UpdateFirstOfMany();
                return symbol;
            }
        } while (--i);
        if (count >= FMinContext->SummFreq)
            return -2;
        Rc.Decode(hiCnt, FMinContext->SummFreq - hiCnt);
        return DecodeAfterEscape(Rc, Stats(FMinContext), uint32_t(FMinContext->NumStats) + 1);
    }
    // Likelier still after the one symbol of a binary context.
    PrefetchSuccessor(OneState(FMinContext));
    uint16_t& prob = BinaryProbability();
    if (Rc.BinaryThreshold() < prob) {
        Rc.Decode(0, prob);
        prob = uint16_t(prob + (1 << IntBits) - GetMean(prob));
        FFoundState = OneState(FMinContext);
        const uint8_t symbol = FFoundState->Symbol;
        UpdateBinary();
        return symbol;
    }
    Rc.Decode(prob, BinScale - prob);
    prob = uint16_t(prob - GetMean(prob));
    FInitEsc = ExpEscape[prob >> 10];
    FPrevSuccess = 0;
    return DecodeAfterEscape(Rc, OneState(FMinContext), 1);
}

int32_t TPpmdModel::DecodeAfterEscape(TPpmdRangeDecoder& Rc, const TState* Symbols, uint32_t Count)
{
    std::memset(FCharMask, 0xFF, sizeof(FCharMask));
    for (uint32_t i = 0; i < Count; ++i)
        FCharMask[Symbols[i].Symbol] = 0;
    return DecodeInSuffixes(Rc);
}

int32_t TPpmdModel::DecodeInSuffixes(TPpmdRangeDecoder& Rc)
{
    for (;;) {
        const uint32_t numMasked = FMinContext->NumStats;
        do {
            ++FOrderFall;
            // An escape from the root is the end mark.
            if (FMinContext->Suffix == 0)
                return -1;
            FMinContext = Suffix(FMinContext);
        } while (FMinContext->NumStats == numMasked);

        // A suffix knows every symbol of the longer contexts.
        if (FMinContext->NumStats < numMasked)
            return -2;
        // The mask is 0 or 0xFF and no frequency exceeds 0xFF: the sum
        // needs no branch per symbol.
        TState* const stats = Stats(FMinContext);
        TState* const end = stats + FMinContext->NumStats + 1;
        uint32_t hiCnt = 0;
        for (const TState* s = stats; s != end; ++s)
            hiCnt += s->Freq & FCharMask[s->Symbol];

        uint32_t freqSum;
        TSee* see = MakeEscapeFrequency(numMasked, freqSum);
        freqSum += hiCnt;
        const uint32_t count = Rc.Threshold(freqSum);
        if (count < hiCnt) {
            TState* s = stats;
            for (hiCnt = s->Freq & FCharMask[s->Symbol]; hiCnt <= count; hiCnt += s->Freq & FCharMask[s->Symbol])
                ++s;
            Rc.Decode(hiCnt - s->Freq, s->Freq);
            if (see->Shift < PeriodBits && --see->Count == 0) {
                see->Summ = uint16_t(see->Summ << 1);
                see->Count = uint8_t(3 << see->Shift++);
            }
            FFoundState = s;
            const uint8_t symbol = s->Symbol;
            UpdateMasked();
            return symbol;
        }
        if (count >= freqSum)
            return -2;
        Rc.Decode(hiCnt, freqSum - hiCnt);
        see->Summ = uint16_t(see->Summ + freqSum);
        for (const TState* s = stats; s != end; ++s)
            FCharMask[s->Symbol] = 0;
    }
}

} // namespace tamarack
