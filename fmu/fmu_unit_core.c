/* The state machine, logging, values and FMU state both units share (fmu_unit_core.h). */
#include "fmu_unit_core.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "fmu_token.h"
#include "fmu_values.h"

/* Runs one FMU instance as a state machine over an input u and a time, with the output computed
   from u on demand. Most calls pass through unit_enter or unit_enter_kind, which test the
   instance's current state bit against a mask of allowed states. A refusal goes through unit_fail,
   which logs the reason and moves the instance to ST_ERROR, so later calls whose mask lacks that
   bit fail too. unit_reset leads back to ST_INSTANTIATED from there. Saved states carry only u and
   time, in memory or as 16 bytes, and not the mode. */
const char *unit_state_name(const unit_core *in) {
    switch (in->state) {
        case ST_INSTANTIATED:
            return "Instantiated";
        case ST_INITIALIZATION:
            return "Initialization Mode";
        case ST_EVENT:
            return "Event Mode";
        case ST_CONTINUOUS_TIME:
            return "Continuous-Time Mode";
        case ST_STEP:
            return in->step_name;
        case ST_TERMINATED:
            return "Terminated";
        case ST_ERROR:
            return "the error state (after an earlier error)";
    }
    return "an unknown state";
}

const char *unit_kind_name(unit_kind kind) {
    return kind == KIND_CO_SIMULATION ? "Co-Simulation" : "Model Exchange";
}

/* Without a log callback the message is dropped. Longer texts are cut to 511 characters plus the
   terminator, since vsnprintf stops at the buffer's size. */
static void say(const unit_core *in, int error, const char *category, const char *format,
                va_list args) {
    if (!in->log) return;
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    in->log(in, error, category, text);
}

/* Logs first and changes the state afterwards, so the log callback still sees the state in which
   the call failed. It does not look at log_calls: errors are reported even with call logging off. */
void unit_fail(unit_core *in, const char *format, ...) {
    va_list args;
    va_start(args, format);
    say(in, 1, "logStatusError", format, args);
    va_end(args);
    in->state = ST_ERROR;
}

void unit_trace(const unit_core *in, const char *format, ...) {
    if (!in->log_calls) return;
    va_list args;
    va_start(args, format);
    say(in, 0, "logCalls", format, args);
    va_end(args);
}

/* The states are single bits, so one AND tests a whole set: with ST_EVENT | ST_CONTINUOUS_TIME (4
   | 8 = 12), an instance in ST_STEP (16) gives 0 and is refused. A NULL instance yields NULL
   without a message, as there is no callback to log through. */
unit_core *unit_enter(void *instance, unsigned allowed, const char *function) {
    unit_core *in = (unit_core *)instance;
    if (!in) return NULL;
    if (!(in->state & allowed)) {
        unit_fail(in, "%s is not allowed in %s", function, unit_state_name(in));
        return NULL;
    }
    return in;
}

unit_core *unit_enter_kind(void *instance, unit_kind kind, unsigned allowed, const char *function) {
    unit_core *in = (unit_core *)instance;
    if (!in) return NULL;
    /* The kind is tested before the state, so a call of the other interface type is reported as
       such and not as a call in the wrong mode. */
    if (in->kind != kind) {
        unit_fail(in, "%s belongs to %s; this instance was instantiated for %s", function,
                  unit_kind_name(kind), unit_kind_name(in->kind));
        return NULL;
    }
    return unit_enter(instance, allowed, function);
}

/* The probe is a filled-in record of at least whole_size bytes that supplies the allocator and the
   logger before an instance exists. A refusal therefore sets the probe's state to ST_ERROR, and
   nothing stays allocated. */
unit_core *unit_instantiate(unit_core *probe, size_t whole_size, const char *name,
                            const char *token, const char *token_word, int logging_on) {
    if (!name || !*name) {
        unit_fail(probe, "instantiation refused: the instance name is empty");
        return NULL;
    }
    if (!token || strcmp(token, QUILLET_FMU_TOKEN) != 0) {
        unit_fail(probe,
                  "instantiation of '%s' refused: %s '%s' is not this binary's '%s' "
                  "(modelDescription.xml and binary come from different builds)",
                  name, token_word, token ? token : "(null)", QUILLET_FMU_TOKEN);
        return NULL;
    }
    unit_core *in = (unit_core *)probe->allocate(1, whole_size);
    char *copy = (char *)probe->allocate(strlen(name) + 1, 1);
    /* Either allocation may have failed alone, so the one that succeeded is given back before the
       failure is reported. */
    if (!in || !copy) {
        if (in) probe->release(in);
        if (copy) probe->release(copy);
        unit_fail(probe, "instantiation of '%s' failed: out of memory", name);
        return NULL;
    }
    strcpy(copy, name);
    /* Copies the version's fields behind the core as well. It must come before the assignments
       below, which replace the probe's name pointer, state and logging flag in the new instance. */
    memcpy(in, probe, whole_size);
    in->name = copy;
    in->state = ST_INSTANTIATED;
    in->log_calls = logging_on ? 1 : 0;
    unit_trace(in, "instantiated '%s' for %s", name, unit_kind_name(in->kind));
    return in;
}

/* Has no state check, so an instance in the error state can be freed too. The release function is
   read out first and the name goes before the record, because both pointers live in the memory
   that is released last. */
void unit_free(void *instance) {
    unit_core *in = (unit_core *)instance;
    if (!in) return;
    void (*release)(void *) = in->release;
    release(in->name);
    release(in);
}

int unit_set_debug_logging(unit_core *in, const char *function, int logging_on, size_t n,
                           const char *const categories[]) {
    if (!in) return 0;
    /* An empty list stands for all categories, so call logging starts out enabled only when n is
       0. A list with just "logStatusError" leaves it at 0 and switches traces off, even with
       logging_on set. */
    int calls = n == 0;
    for (size_t i = 0; i < n; ++i) {
        const char *c = categories ? categories[i] : NULL;
        if (c && strcmp(c, "logCalls") == 0) {
            calls = 1;
        } else if (!c || strcmp(c, "logStatusError") != 0) {
            /* An unknown or NULL category ends the call before log_calls is assigned, so the
               earlier setting stays. */
            unit_fail(in,
                      "%s: unknown log category '%s' (this unit has logStatusError and "
                      "logCalls)",
                      function, c ? c : "(null)");
            return 0;
        }
    }
    in->log_calls = logging_on && calls;
    return 1;
}

int unit_check_run(unit_core *in, const char *function, double start, int stop_defined,
                   double stop) {
    /* Written as !(stop >= start) so that a NaN stop time is refused as well. Equal times pass:
       start 0 with stop 0 is accepted. Without stop_defined the stop value is not tested. */
    if (!isfinite(start) || (stop_defined && !(stop >= start))) {
        unit_fail(in, "%s: start time %g and stop time %g make no run", function, start, stop);
        return 0;
    }
    in->time = start;
    return 1;
}

int unit_enter_initialization(void *instance, const char *function) {
    unit_core *in = unit_enter(instance, ST_INSTANTIATED, function);
    if (!in) return 0;
    in->state = ST_INITIALIZATION;
    unit_trace(in, "initialization mode at t=%g", in->time);
    return 1;
}

int unit_exit_initialization(void *instance, const char *function) {
    unit_core *in = unit_enter(instance, ST_INITIALIZATION, function);
    if (!in) return 0;
    /* The kind picks the first mode after initialization. The state is set before the trace, so
       the message names the mode just entered. */
    in->state = in->kind == KIND_CO_SIMULATION ? ST_STEP : ST_EVENT;
    unit_trace(in, "left initialization mode for %s", unit_state_name(in));
    return 1;
}

int unit_enter_event_mode(void *instance, const char *function) {
    unit_core *in = unit_enter_kind(instance, KIND_MODEL_EXCHANGE, ST_CONTINUOUS_TIME, function);
    if (!in) return 0;
    in->state = ST_EVENT;
    return 1;
}

int unit_enter_continuous_time(void *instance, const char *function) {
    unit_core *in = unit_enter_kind(instance, KIND_MODEL_EXCHANGE, ST_EVENT, function);
    if (!in) return 0;
    in->state = ST_CONTINUOUS_TIME;
    return 1;
}

int unit_set_time(void *instance, const char *function, double time) {
    unit_core *in =
        unit_enter_kind(instance, KIND_MODEL_EXCHANGE, ST_EVENT | ST_CONTINUOUS_TIME, function);
    if (!in) return 0;
    if (!isfinite(time)) {
        unit_fail(in, "%s: time %g is not finite", function, time);
        return 0;
    }
    in->time = time;
    return 1;
}

int unit_do_step(void *instance, const char *function, double point, double size) {
    unit_core *in = unit_enter_kind(instance, KIND_CO_SIMULATION, ST_STEP, function);
    if (!in) return 0;
    /* !(size > 0.0) refuses zero, negative and NaN sizes; infinity passes that test and needs the
       isfinite check. */
    if (!isfinite(point) || !(size > 0.0) || !isfinite(size)) {
        unit_fail(in, "%s: a step of %g from t=%g makes no step", function, size, point);
        return 0;
    }
    /* y is a function of u alone: the step only advances the time. */
    in->time = point + size;
    return 1;
}

int unit_terminate(void *instance, const char *function) {
    unit_core *in = unit_enter(instance, ST_EVENT | ST_CONTINUOUS_TIME | ST_STEP, function);
    if (!in) return 0;
    in->state = ST_TERMINATED;
    unit_trace(in, "terminated at t=%g", in->time);
    return 1;
}

/* Skips unit_enter on purpose of its role as the way out of ST_ERROR: it accepts every state. The
   name, kind, callbacks and logging flag are kept. */
int unit_reset(void *instance) {
    unit_core *in = (unit_core *)instance;
    if (!in) return 0;
    in->state = ST_INSTANTIATED;
    in->u = 0.0f;
    in->time = 0.0;
    unit_trace(in, "reset");
    return 1;
}

int unit_get_float(unit_core *in, const char *function, const char *type, uint32_t vr,
                   float *value) {
    /* The output is computed at each read and not stored, so a read after unit_set_float already
       reflects the new input. */
    if (vr == QUILLET_VR_Y) {
        *value = custom_output_fcn(in->u);
    } else if (vr == QUILLET_VR_U) {
        *value = in->u;
    } else {
        unit_fail(in, "%s: no %s variable has value reference %u (u is %d, y is %d)", function,
                  type, (unsigned)vr, QUILLET_VR_U, QUILLET_VR_Y);
        return 0;
    }
    return 1;
}

int unit_set_float(unit_core *in, const char *function, const char *type, uint32_t vr,
                   float value) {
    if (vr == QUILLET_VR_U) {
        in->u = value;
        return 1;
    }
    if (vr == QUILLET_VR_Y)
        unit_fail(in, "%s: y (value reference %d) is an output and cannot be set", function,
                  QUILLET_VR_Y);
    else
        unit_fail(in, "%s: no %s variable has value reference %u (u is %d)", function, type,
                  (unsigned)vr, QUILLET_VR_U);
    return 0;
}

/* The value reference serves only the message; with a NULL first_vr the message shows 0. */
int unit_none_of(unit_core *in, const char *function, const char *type, size_t n,
                 const uint32_t *first_vr) {
    if (n == 0) return 1;
    unit_fail(in, "%s: no %s variable has value reference %u", function, type,
              first_vr ? (unsigned)*first_vr : 0u);
    return 0;
}

/* Kind and state are checked before n, so even an empty call fails in the wrong mode. */
int unit_no_states(void *instance, unsigned allowed, const char *function, size_t n,
                   const char *what) {
    unit_core *in = unit_enter_kind(instance, KIND_MODEL_EXCHANGE, allowed, function);
    if (!in) return 0;
    if (n == 0) return 1;
    unit_fail(in, "%s: this unit has 0 %s, not %zu", function, what, n);
    return 0;
}

int unit_lacks(void *instance, const char *function, const char *what) {
    unit_core *in = (unit_core *)instance;
    if (in) unit_fail(in, "%s: %s", function, what);
    return 0;
}

int unit_get_state(void *instance, const char *function, void **state) {
    /* This mask covers every state, so a snapshot can be taken in the error state too; only a NULL
       instance is turned away here. */
    unit_core *in = unit_enter(instance, ST_ANY_BUT_ERROR | ST_ERROR, function);
    if (!in) return 0;
    if (!state) {
        unit_fail(in, "%s: no place for the state (NULL)", function);
        return 0;
    }
    unit_saved_state *s = (unit_saved_state *)*state;
    /* A non-NULL *state is overwritten in place, so it must point to a unit_saved_state; a NULL
       one gets a new record, which the caller gives back through unit_free_state. */
    if (!s) s = (unit_saved_state *)in->allocate(1, sizeof *s);
    if (!s) {
        unit_fail(in, "%s: out of memory", function);
        return 0;
    }
    s->u = in->u;
    s->time = in->time;
    *state = s;
    return 1;
}

/* Restores u and time but leaves the mode alone: a state saved in Event Mode and restored in
   Continuous-Time Mode leaves the instance in Continuous-Time Mode. */
int unit_set_state(void *instance, const char *function, const void *state) {
    unit_core *in = unit_enter(instance, ST_ANY_BUT_ERROR, function);
    if (!in) return 0;
    if (!state) {
        unit_fail(in, "%s: no state (NULL)", function);
        return 0;
    }
    const unit_saved_state *s = (const unit_saved_state *)state;
    in->u = s->u;
    in->time = s->time;
    return 1;
}

int unit_free_state(void *instance, const char *function, void **state) {
    unit_core *in = unit_enter(instance, ST_ANY_BUT_ERROR | ST_ERROR, function);
    if (!in) return 0;
    /* Nothing to free counts as success. Clearing the caller's pointer after the release makes a
       second call with it harmless. */
    if (state && *state) {
        in->release(*state);
        *state = NULL;
    }
    return 1;
}

int unit_serialized_size(void *instance, const char *function, const void *state, size_t *size) {
    unit_core *in = unit_enter(instance, ST_ANY_BUT_ERROR, function);
    if (!in) return 0;
    if (!state) {
        unit_fail(in, "%s: no state (NULL)", function);
        return 0;
    }
    *size = UNIT_SERIALIZED_SIZE;
    return 1;
}

/* Shifts instead of copying memory, so the byte order does not depend on the platform: 0x01020304
   with n = 4 becomes 04 03 02 01. */
static void put_le(unsigned char *out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out[i] = (unsigned char)(v >> (8 * i));
}

static uint64_t get_le(const unsigned char *in, int n) {
    uint64_t v = 0;
    /* The cast to 64 bits comes before the shift; a plain byte would be promoted to int, where
       shifts of 32 and more are undefined. */
    for (int i = 0; i < n; ++i) v |= (uint64_t)in[i] << (8 * i);
    return v;
}

int unit_serialize(void *instance, const char *function, const void *state, char magic_digit,
                   unsigned char *bytes, size_t size) {
    unit_core *in = unit_enter(instance, ST_ANY_BUT_ERROR, function);
    if (!in) return 0;
    if (!state) {
        unit_fail(in, "%s: no state (NULL)", function);
        return 0;
    }
    if (size != UNIT_SERIALIZED_SIZE) {
        unit_fail(in, "%s: the state takes %d bytes, not %zu", function, UNIT_SERIALIZED_SIZE,
                  size);
        return 0;
    }
    const unit_saved_state *s = (const unit_saved_state *)state;
    uint64_t time_bits;
    memcpy(&time_bits, &s->time, sizeof time_bits);
    /* Layout: bytes 0-2 "QFS", 3 the version's digit, 4-7 the bits of u, 8-15 the bits of the
       time. unit_deserialize reads the same offsets, so both must change together. */
    memcpy(bytes, "QFS", 3);
    bytes[3] = (unsigned char)magic_digit;
    put_le(bytes + 4, fmu_float_bits(s->u), 4);
    put_le(bytes + 8, time_bits, 8);
    return 1;
}

int unit_deserialize(void *instance, const char *function, char magic_digit,
                     const unsigned char *bytes, size_t size, void **state) {
    unit_core *in = unit_enter(instance, ST_ANY_BUT_ERROR, function);
    if (!in) return 0;
    /* The size test comes first, so the comparisons read only within 16 bytes. The digit refuses
       bytes written under a different one. */
    if (size != UNIT_SERIALIZED_SIZE || !bytes || memcmp(bytes, "QFS", 3) != 0 ||
        bytes[3] != (unsigned char)magic_digit) {
        unit_fail(in, "%s: %zu bytes that are not a state of this unit", function, size);
        return 0;
    }
    if (!state) {
        unit_fail(in, "%s: no place for the state (NULL)", function);
        return 0;
    }
    unit_saved_state *s =
        *state ? (unit_saved_state *)*state : (unit_saved_state *)in->allocate(1, sizeof *s);
    if (!s) {
        unit_fail(in, "%s: out of memory", function);
        return 0;
    }
    const uint64_t time_bits = get_le(bytes + 8, 8);
    s->u = fmu_bits_float((uint32_t)get_le(bytes + 4, 4));
    /* The bits are copied rather than converted, so the time comes back exactly as it was written. */
    memcpy(&s->time, &time_bits, sizeof s->time);
    *state = s;
    return 1;
}
