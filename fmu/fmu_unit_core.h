/* What both FMI units of Quillet do alike, whatever the version's types: the instance's state
 * machine and its error state, the logging through the version's callback, the checks at
 * instantiation, the input and output by value reference, and the FMU state with its serialized
 * bytes. Each version's unit embeds a unit_core as its first member and answers its own status
 * codes: a core call that fails has logged why and put the instance into its error state, and
 * answers 0 (or NULL). */
#ifndef QUILLET_FMU_FMU_UNIT_CORE_H
#define QUILLET_FMU_FMU_UNIT_CORE_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

typedef enum {
    ST_INSTANTIATED = 1 << 0,
    ST_INITIALIZATION = 1 << 1,
    ST_EVENT = 1 << 2,
    ST_CONTINUOUS_TIME = 1 << 3,
    ST_STEP = 1 << 4, /* FMI 3.0's Step Mode, FMI 2.0's Step Complete */
    ST_TERMINATED = 1 << 5,
    ST_ERROR = 1 << 6,
} unit_state;

#define ST_ANY_BUT_ERROR \
    (ST_INSTANTIATED | ST_INITIALIZATION | ST_EVENT | ST_CONTINUOUS_TIME | ST_STEP | ST_TERMINATED)
#define ST_VALUES_READY \
    (ST_INITIALIZATION | ST_EVENT | ST_CONTINUOUS_TIME | ST_STEP | ST_TERMINATED)
#define ST_INPUT_SETTABLE \
    (ST_INSTANTIATED | ST_INITIALIZATION | ST_EVENT | ST_CONTINUOUS_TIME | ST_STEP)

typedef enum { KIND_MODEL_EXCHANGE, KIND_CO_SIMULATION } unit_kind;

typedef struct unit_core unit_core;

/* The version's adapter to its importer's logging callback; error tells an error from a
 * trace line. */
typedef void unit_log_fn(const unit_core *in, int error, const char *category, const char *text);

struct unit_core {
    unit_kind kind;
    unit_state state;
    const char *step_name; /* how the version names ST_STEP in messages */
    char *name;            /* the instance name (the core's own copy once instantiated) */
    unit_log_fn *log;      /* the version's logging adapter */
    void *(*allocate)(size_t count, size_t size); /* zeroed memory, as calloc */
    void (*release)(void *memory);
    int log_calls; /* debug logging on and the category "logCalls" enabled */
    float u;
    double time;
};

/* The unit's state as GetFMUState keeps it: the output is a function of u alone. */
typedef struct {
    float u;
    double time;
} unit_saved_state;

/* "QFS" and the version's digit, u's bits and the time's bits, little-endian on every
 * platform. */
enum { UNIT_SERIALIZED_SIZE = 4 + 4 + 8 };

const char *unit_state_name(const unit_core *in);
const char *unit_kind_name(unit_kind kind);

/* Logs why the call fails and puts the instance into its error state. */
__attribute__((format(printf, 2, 3))) void unit_fail(unit_core *in, const char *format, ...);
/* Logs a call when call logging is on. */
__attribute__((format(printf, 2, 3))) void unit_trace(const unit_core *in, const char *format, ...);

/* The instance when the call is allowed in its state (and, for a call that exists in one
 * interface type only, in its kind); NULL when not. */
unit_core *unit_enter(void *instance, unsigned allowed, const char *function);
unit_core *unit_enter_kind(void *instance, unit_kind kind, unsigned allowed, const char *function);

/* A new instance: probe's whole record (whole_size bytes, the version's unit) copied, the name
 * copied, in ST_INSTANTIATED; NULL (and why logged through probe) when the name is empty, the
 * token is not this binary's (token_word: what the version calls it) or memory runs out. */
unit_core *unit_instantiate(unit_core *probe, size_t whole_size, const char *name,
                            const char *token, const char *token_word, int logging_on);
void unit_free(void *instance);

/* SetDebugLogging: the categories "logStatusError" and "logCalls" (none: all). */
int unit_set_debug_logging(unit_core *in, const char *function, int logging_on, size_t n,
                           const char *const categories[]);

/* The lifecycle's transitions, each checked against the instance's state. */
int unit_check_run(unit_core *in, const char *function, double start, int stop_defined,
                   double stop);
int unit_enter_initialization(void *instance, const char *function);
int unit_exit_initialization(void *instance, const char *function);
int unit_enter_event_mode(void *instance, const char *function);
int unit_enter_continuous_time(void *instance, const char *function);
int unit_set_time(void *instance, const char *function, double time);
int unit_do_step(void *instance, const char *function, double point, double size);
int unit_terminate(void *instance, const char *function);
int unit_reset(void *instance);

/* The float variables: y gives custom_output_fcn(u), u is the input (type: the version's name
 * of the type in messages). */
int unit_get_float(unit_core *in, const char *function, const char *type, uint32_t vr,
                   float *value);
int unit_set_float(unit_core *in, const char *function, const char *type, uint32_t vr, float value);
/* A type the unit has no variables of: only an empty call succeeds. */
int unit_none_of(unit_core *in, const char *function, const char *type, size_t n,
                 const uint32_t *first_vr);
/* No continuous states and no event indicators: only empty arrays fit (Model Exchange). */
int unit_no_states(void *instance, unsigned allowed, const char *function, size_t n,
                   const char *what);
/* A feature the unit lacks: always the error. */
int unit_lacks(void *instance, const char *function, const char *what);

/* The FMU state: kept, restored, freed, measured, written and read as bytes. */
int unit_get_state(void *instance, const char *function, void **state);
int unit_set_state(void *instance, const char *function, const void *state);
int unit_free_state(void *instance, const char *function, void **state);
int unit_serialized_size(void *instance, const char *function, const void *state, size_t *size);
int unit_serialize(void *instance, const char *function, const void *state, char magic_digit,
                   unsigned char *bytes, size_t size);
int unit_deserialize(void *instance, const char *function, char magic_digit,
                     const unsigned char *bytes, size_t size, void **state);

#endif
