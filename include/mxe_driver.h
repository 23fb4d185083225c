/* The interface between the core engine (libmxe7.so) and a table driver
 * (libmxecdx7.so, libmxenzr7.so): the records both sides read and write, the
 * driver's table of 83 entry points and the host's callback table.
 * All parties are built together, so these are plain C structs with named
 * fields; only bytes on disk have fixed positions. */
#ifndef MXE_DRIVER_H
#define MXE_DRIVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MXE_MAX_AREAS 255        /* entries of a task's area table, numbered from 1 */
#define MXE_TASK_TEXT_SIZE 512   /* the task's text buffer for formatted values */
#define MXE_DATE_PICTURE_SIZE 24 /* date picture, zero-terminated */

struct WORKAREA;
struct TASKSTATE;
struct DBRELINFO;
struct DBORDERINFO;
struct DBORDERCREATEINFO;
struct DBTRANSINFO;
struct DBFILTERALIAS;

/* Type codes of a VALUE cell. */
enum {
  MXE_VT_GET = 0,            /* get: ask for the field's type */
  MXE_VT_SHORT = 1,          /* 16-bit integer */
  MXE_VT_LONG = 2,           /* 32-bit integer */
  MXE_VT_DOUBLE = 8,         /* double */
  MXE_VT_NUMERIC = 10,       /* numeric field; letter N or F in the first data byte */
  MXE_VT_JULIAN = 32,        /* date as a julian day number (32-bit) */
  MXE_VT_LOGICAL = 128,      /* 1 true, 0 false */
  MXE_VT_STRING = 1024,      /* zero-terminated text pointed to by data */
  MXE_VT_DATE_STRING = 1056, /* date as text in the task's date picture */
  MXE_VT_MEMO = 3072,        /* memo text */
  MXE_VT_PICTURE = 4096,     /* picture memo */
  MXE_VT_BLOB_FILE = 8192,   /* binary memo read from / named by a file */
  MXE_VT_BLOB = 8193,        /* binary memo in memory */
  MXE_VT_GENERAL = 8195      /* general field 'G' */
};

/* The value cell through which values cross the interface. `data` holds a
 * pointer, or the value itself for numeric and logical types. */
typedef struct VALUE {
  uint16_t type;
  uint16_t length;
  uint16_t decimals;
  uint16_t position; /* the field's offset in the record + 1 */
  union {
    void* ptr;
    int16_t i16;
    int32_t i32;
    double d;
    uint8_t bytes[8];
  } data;
  int32_t empty;
  int32_t memoLength;
} VALUE;

/* One entry of a task's area table. */
typedef struct AREAENTRY {
  uint16_t kind; /* 0 free; the host's kind of area otherwise */
  struct WORKAREA* area;
} AREAENTRY;

/* The host's per-task state, read by the drivers and partly written by them. */
typedef struct TASKSTATE {
  int32_t taskId;             /* a file is shared only between opens of one task */
  int32_t softSeek;           /* a seek that lands on a greater key stays there */
  int32_t deleted;            /* records marked deleted are invisible */
  int32_t exact;              /* exact key comparison */
  char datePicture[MXE_DATE_PICTURE_SIZE]; /* letters C, Y, M, D */
  uint16_t lockTimeout;       /* seconds; 0 counts as 1 */
  uint16_t currentArea;       /* number of the current work area */
  int32_t memoBlockSize;      /* block size of new memo files */
  AREAENTRY areas[MXE_MAX_AREAS + 1]; /* index = area number; entry 0 unused */
  int32_t binaryMemoHeader;   /* binary memos from memory carry their 16-byte header */
  int32_t goTopGuard;         /* nonzero while the first-record search runs */
  char text[MXE_TASK_TEXT_SIZE]; /* formatted numbers and dates, driver name, seek keys */
  int32_t noProductionIndex;  /* 0: a table's production index opens with the table */
  uint16_t epoch;             /* base year for two-digit years; 0 none */
  int32_t keyExpansion;       /* expand character seek keys */
  int32_t expandedCompare;    /* compare character seeks expanded */
  const uint16_t* expansionTable; /* 256 entries, then 256 two-byte cells */
  double dayOffset;           /* subtracted from julian day numbers */
  int32_t allowDbtTables;     /* tables with version 0x83 / 0x86 may be opened */
  int32_t twoDigitHeaderYear; /* header year byte as year modulo 100 for every table */
  int32_t noFileIdentity;     /* files are not recognised by their identity */
  int32_t cancelLockWait;     /* set by the host while it handles report 8200: the driver
                                 checks it after each 8200, clears it and gives the wait up
                                 (a record write then fails with 1700, an append returns 1) */
  int32_t (*progressCallback)(int32_t percent); /* takes the progress of index builds
                                 (1 to 100) instead of the work area's progress window */
  /* Expression settings a host may change. */
  int32_t likeTrim;           /* LIKE ignores the trailing blanks of the text */
  int32_t asciiCase;          /* UPPER/LOWER of OEM tables change a-z only */
  int16_t strWidth;           /* STR width when neither argument nor field gives one; 0: 10 */
  int16_t strDecimals;        /* STR decimals likewise */
  /* Query settings. */
  int32_t additiveQuery;      /* a new query adds its records to the query in force */
  int32_t queryLoose;         /* an order may answer a field its key merely begins with */
  int32_t queryAnyOrder;      /* unique, custom and FOR orders may answer comparisons too */
} TASKSTATE;

/* The host's per-table record. The host owns it; the driver hangs its private
 * area on `driverArea` and writes only the fields named for it. */
typedef struct WORKAREA {
  TASKSTATE* task;
  uint16_t areaNumber;          /* index in the task's area table */
  uint16_t fieldExtent;         /* set by dbfSetFieldExtent, limit of dbfAddField */
  VALUE* result;                /* result cell of dbfCompile / dbfEvalBlock */
  struct DBRELINFO* relations;  /* relations from this area to child areas */
  struct DBRELINFO* pendingRelation; /* stored by dbfChildSync, done by dbfForceRel */
  uint16_t parentCount;         /* parent relations that drive this area */
  int32_t productionIndexOpen;  /* 1 while the production index is open */
  uint16_t controllingOrder;    /* slot of the controlling order, 0 natural order */
  uint16_t orderCount;          /* open orders */
  void** orders;                /* order contexts, slot 1 upward */
  uint16_t orderSlotsUsed;      /* counting slot 0 */
  uint16_t orderSlotsAllocated;
  uint8_t passwordSet;          /* records are scrambled with tableKey */
  uint8_t tableKey[8];
  void* zmtHeader;              /* state of the ZMT memo header */
  int32_t memoOpen;             /* 1 once the memo file is open */
  void* driverArea;             /* the driver's private area, null when none */
  char alias[11];               /* written by the driver at open/define: the area's alias,
                                   at most 10 characters; the alias test of every driver
                                   reads it for every area that has a private area */
  void* lastNamedField;         /* descriptor of the field dbfFieldName named last: its 32
                                   bytes as a DBF header holds them (name, type at 11,
                                   length at 16, decimals at 17; a C field's length is
                                   16-bit there) */
  int32_t hostIndexMark;        /* host field cleared when an index lock is taken */
  void* progressWindow;         /* receiver of progress reports when the task has no
                                   progress callback; dropped once it is no longer a window */
  int32_t progressCounter;
  int32_t progressTotal;
  const char* customKeyText;    /* the key a custom order of stored key texts (a tag whose
                                   key expression begins "ZRCHAR(") takes for the current
                                   record; set by the host around dbf slot 78, null: blanks */
  int32_t openMode;             /* 2: shared files behave as unlockable */
  int32_t invisibleReason;      /* 0 none, 1 scope, 2 custom order, 3 filter, 4 deleted, 5 query */
  int32_t dbtMemos;             /* NZR: memo fields are DBT, else ZMT */
  char textDelimiter;           /* delimiter of a delimited text file */
  int32_t textTransferFlag;
  /* The filter builder (dbfFilterDlg, dbfFilterAlias); the host sets them
     before the dialog. */
  int32_t filterDialogMode;     /* nonzero: Execute, Count and the tag list, and Execute
                                   sets the filter; 0: Go only hands the text back */
  const char* filterDialogText; /* in: the expression to start from; out: the built
                                   expression (the task's text buffer), null when none */
  const char* filterDialogTitle; /* null: "Filter Builder: " and the table's path */
  struct FILTERALIASENTRY* filterAliasList; /* fields offered instead of this area's,
                                   in call order; freed after the dialog */
} WORKAREA;

/* The argument of dbfFilterAlias: a field of this work area, offered in the
 * filter builder under an alias. */
typedef struct DBFILTERALIAS {
  const char* alias;
  const char* fieldName;
  uint16_t fieldNumber; /* from 1: its type, length and decimals are taken */
} DBFILTERALIAS;

/* One entry of the alias field list, allocated through the host. */
typedef struct FILTERALIASENTRY {
  struct FILTERALIASENTRY* next;
  char alias[16];
  char fieldName[11];
  char type;
  uint16_t length;
  uint16_t decimals;
} FILTERALIASENTRY;

typedef struct DBOPENINFO {
  uint16_t area;      /* set to 0 on failure */
  const char* fileName;
  const char* alias;
  int32_t shared;
  int32_t readOnly;
} DBOPENINFO;

typedef struct DBFIELDINFO {
  const char* name;
  uint16_t typeCode;   /* a VALUE type code, or 0 */
  uint16_t typeLetter; /* used with type code 0 and 10 */
  uint16_t length;     /* may be changed by dbfAddField */
  uint16_t decimals;   /* may be changed by dbfAddField */
} DBFIELDINFO;

enum { MXE_LOCK_FILE = 1, MXE_LOCK_RECORD = 2, MXE_LOCK_TEST = 3, MXE_LOCK_LIST = 4, MXE_LOCK_COUNT = 5 };

typedef struct DBLOCKINFO {
  int32_t recNo;
  uint16_t method;  /* MXE_LOCK_* */
  int32_t result;   /* low 16 bits: the entry point's result */
  int32_t* list;    /* method 4: the caller's array of record numbers */
  uint16_t count;   /* method 4: cells of list; method 5: records in the lock list */
} DBLOCKINFO;

typedef struct DBRELINFO {
  VALUE code;   /* data: the compiled relation expression */
  VALUE text;   /* data: the relation expression text */
  struct WORKAREA* parent;
  struct WORKAREA* child;
} DBRELINFO;

typedef struct DBFILTERINFO {
  VALUE code; /* out: the compiled filter */
  VALUE text;
} DBFILTERINFO;

typedef struct DBSCOPEINFO {
  VALUE code;   /* out */
  VALUE text;
  VALUE result; /* out: the record number found */
  VALUE flags;  /* 1 forward, 4 new condition, 8 move before testing */
} DBSCOPEINFO;

/* The record of dbfOrderInfo's saved-bitmap requests (codes 91 to 98). */
enum {
  MXE_BITMAP_CREATE = 91,     /* a new saved bitmap; its number comes back in `number` */
  MXE_BITMAP_COMBINE = 92,    /* the query bitmap with saved bitmap `number` by `operation` 1-7 */
  MXE_BITMAP_DROP = 93,
  MXE_BITMAP_SAVE_QUERY = 94, /* the query bitmap into a new saved bitmap */
  MXE_BITMAP_CHANGE_BIT = 95, /* bit `recNo` of `number` set (operation 1) or cleared */
  MXE_BITMAP_WRITE_FILE = 96,
  MXE_BITMAP_READ_FILE = 97,
  MXE_BITMAP_TEST_BIT = 98
};

typedef struct DBBITMAPREQUEST {
  uint16_t number;    /* saved bitmap; 0 the query bitmap */
  uint16_t operation; /* in: the operation; out: a result */
  int32_t recNo;
  const char* fileName;
} DBBITMAPREQUEST;

typedef struct DBSCOPE {
  VALUE top;
  VALUE bottom;
} DBSCOPE;

/* Opening an index file (dbfOrderListAdd) or choosing an order
 * (dbfOrderListFocus): `value` holds the bag name (text) or the wanted order
 * number (16-bit); `result` receives an order number. */
typedef struct DBORDERINFO {
  VALUE value;
  VALUE result;
} DBORDERINFO;

/* The condition part of an order creation. */
typedef struct DBORDERCONDINFO {
  const char* forText;  /* null or empty: no FOR condition */
  int32_t descending;
} DBORDERCONDINFO;

/* Creating a tag (dbfOrderCreate). */
typedef struct DBORDERCREATEINFO {
  DBORDERCONDINFO* condition; /* may be null */
  const char* bagName;        /* null: the structural bag */
  const char* tagName;        /* null: a single-tag file named by bagName */
  uint16_t flags;             /* 1 unique, 2 custom */
  VALUE expression;           /* data.ptr: the key expression text */
  VALUE result;               /* out: the new order's number */
} DBORDERCREATEINFO;

/* One field pair of a transfer: field numbers from 1. */
typedef struct DBTRANSPAIR {
  uint16_t source;
  uint16_t target;
} DBTRANSPAIR;

/* A record transfer (dbfTrans, dbfTransRec): into another work area, into a
 * text file or from one. */
typedef struct DBTRANSINFO {
  struct WORKAREA* target;  /* receiving area of an area transfer, else null */
  DBSCOPEINFO* scope;       /* may be null; text.data.ptr: condition that becomes the source's filter */
  uint16_t mode;            /* text: 4 writes the file, else reads it; areas: bit 0 same record layout */
  uint16_t pairCount;
  DBTRANSPAIR* pairs;
  const char* textFile;     /* null for an area transfer */
  uint16_t textKind;        /* 21 comma, 22 SDF, 23 tab, 24 blank, 25 the area's delimiter */
} DBTRANSINFO;

typedef struct WORKAREA* AREAP;

/* The driver's table of entry points, in slot order. */
typedef struct DRIVERFUNCTABLE {
  uint16_t (*dbfBof)(AREAP, int*);                       /* 0 */
  uint16_t (*dbfEof)(AREAP, int*);                       /* 1 */
  uint16_t (*dbfFound)(AREAP, int*);                     /* 2 */
  uint16_t (*dbfGoBottom)(AREAP);                        /* 3 */
  uint16_t (*dbfGo)(AREAP, uint32_t recNo);              /* 4 */
  uint16_t (*dbfGoTop)(AREAP);                           /* 5 */
  uint16_t (*dbfSeek)(AREAP, int soft, VALUE* key);      /* 6 */
  uint16_t (*dbfSkip)(AREAP, int32_t count);             /* 7 */
  uint16_t (*dbfSkipFilter)(AREAP, int32_t count);       /* 8 */
  uint16_t (*dbfAddField)(AREAP, DBFIELDINFO*);          /* 9: 0 success, 1 or 2 failure */
  uint16_t (*dbfAppend)(AREAP, uint16_t mode);           /* 10: 0, 1, 3, 4 or 5 */
  uint16_t (*dbfDelete)(AREAP);                          /* 11 */
  uint16_t (*dbfDeleted)(AREAP, uint16_t*);              /* 12 */
  uint16_t (*dbfFieldCount)(AREAP, uint16_t*);           /* 13 */
  uint16_t (*dbfFieldName)(AREAP, uint16_t field, char* out); /* 14: field from 1; out holds 129 bytes */
  uint16_t (*dbfFlush)(AREAP);                           /* 15 */
  /* 16: field 0 copies the record image (record-length bytes); MXE_VT_STRING
   * fills at most 1024 bytes, MXE_VT_DATE_STRING at most MXE_DATE_PICTURE_SIZE;
   * MXE_VT_MEMO: length gives the line width on entry (too narrow to wrap: as stored);
   * the text comes back in a block from the host's allocate callback (data.ptr,
   * null when there is none; memoLength its length), which the host frees;
   * MXE_VT_BLOB: memoLength gives the buffer's size on entry and the bytes
   * copied on return. */
  uint16_t (*dbfGetValue)(AREAP, uint16_t field, VALUE*, int emptyTest);
  uint16_t (*dbfGoCold)(AREAP);                          /* 17 */
  uint16_t (*dbfGoHot)(AREAP);                           /* 18 */
  uint16_t (*dbfPutRec)(AREAP, uint8_t* record);         /* 19 */
  uint16_t (*dbfPutValue)(AREAP, uint16_t field, VALUE*);/* 20 */
  uint16_t (*dbfRecall)(AREAP);                          /* 21 */
  uint16_t (*dbfRecCount)(AREAP, int32_t*);              /* 22 */
  uint16_t (*dbfRecno)(AREAP, VALUE*);                   /* 23 */
  uint16_t (*dbfSetFieldExtent)(AREAP, int16_t count);   /* 24 */
  uint16_t (*dbfAlias)(AREAP, uint8_t* out);             /* 25: out holds 11 bytes */
  uint16_t (*dbfClose)(AREAP);                           /* 26 */
  uint16_t (*dbfCreate)(AREAP);                          /* 27 */
  uint16_t (*dbfInfo)(AREAP, uint16_t code, VALUE*);     /* 28: texts (codes 1-3) fill at most 256 bytes */
  uint16_t (*dbfNew)(AREAP, DBOPENINFO*);                /* 29 */
  uint16_t (*dbfOpen)(AREAP, DBOPENINFO*);               /* 30 */
  uint16_t (*dbfRelease)(AREAP);                         /* 31: frees only the driver's own state */
  uint16_t (*dbfSysName)(AREAP, uint8_t* out);           /* 32: out holds 16 bytes */
  uint16_t (*dbfPack)(AREAP);                            /* 33 */
  uint16_t (*dbfTrans)(AREAP, struct DBTRANSINFO*);      /* 34 */
  uint16_t (*dbfTransRec)(AREAP, struct DBTRANSINFO*);   /* 35 */
  uint16_t (*dbfXmlRec)(AREAP, char** out);              /* 36 */
  uint16_t (*dbfTagCount)(AREAP);                        /* 37 */
  int32_t (*dbfTagInfo)(AREAP, uint8_t* info);           /* 38 */
  uint16_t (*dbfZap)(AREAP);                             /* 39 */
  uint16_t (*dbfChildEnd)(AREAP, DBRELINFO*);            /* 40 */
  uint16_t (*dbfChildStart)(AREAP, DBRELINFO*);          /* 41 */
  uint16_t (*dbfChildSync)(AREAP, DBRELINFO*);           /* 42 */
  uint16_t (*dbfSyncChildren)(AREAP);                    /* 43 */
  uint16_t (*dbfClearRel)(AREAP);                        /* 44 */
  uint16_t (*dbfForceRel)(AREAP);                        /* 45 */
  uint16_t (*dbfRelEval)(AREAP, DBRELINFO*);             /* 46 */
  uint16_t (*dbfUnsupported)(void*);                     /* 47 */
  uint16_t (*dbfSetRel)(AREAP, DBRELINFO*);              /* 48 */
  uint16_t (*dbfOrderListAdd)(AREAP, struct DBORDERINFO*);    /* 49 */
  uint16_t (*dbfOrderListClear)(AREAP);                       /* 50 */
  uint16_t (*dbfOrderListDelete)(AREAP, struct DBORDERINFO*); /* 51 */
  uint16_t (*dbfOrderListFocus)(AREAP, struct DBORDERINFO*);  /* 52 */
  uint16_t (*dbfOrderListRebuild)(AREAP);                     /* 53 */
  uint16_t (*dbfOrderCreate)(AREAP, struct DBORDERCREATEINFO*); /* 54 */
  uint16_t (*dbfOrderInfo)(AREAP, uint16_t code, void*);   /* 55 */
  uint16_t (*dbfClearFilter)(AREAP);                       /* 56 */
  uint16_t (*dbfClearLocate)(AREAP);                       /* 57 */
  uint16_t (*dbfClearScope)(AREAP);                        /* 58 */
  uint16_t (*dbfFilterText)(AREAP, uint8_t* out, int size); /* 59 */
  uint16_t (*dbfSetFilter)(AREAP, DBFILTERINFO*);          /* 60 */
  uint16_t (*dbfSetLocate)(AREAP, DBSCOPEINFO*);           /* 61 */
  uint16_t (*dbfSetScope)(AREAP, DBSCOPE*);                /* 62 */
  uint16_t (*dbfClearQuery)(AREAP);                        /* 63 */
  uint16_t (*dbfSetQuery)(AREAP, uint8_t* expression);     /* 64 */
  uint16_t (*dbfTestQuery)(AREAP, uint8_t* expression);    /* 65 */
  uint16_t (*dbfQueryCount)(AREAP, int32_t*);              /* 66 */
  uint16_t (*dbfFilterAlias)(AREAP, struct DBFILTERALIAS*);/* 67 */
  uint16_t (*dbfFilterDlg)(AREAP, void* owner, uint8_t* out); /* 68 */
  uint16_t (*dbfSetQueryBit)(AREAP, uint16_t operation, VALUE*); /* 69 */
  uint16_t (*dbfGetQueryBit)(AREAP, int32_t recNo);        /* 70 */
  uint16_t (*dbfCompile)(AREAP, uint8_t* expression);      /* 71 */
  uint16_t (*dbfEvalBlock)(AREAP, VALUE* result);          /* 72 */
  uint16_t (*dbfLock)(AREAP, DBLOCKINFO*);                 /* 73 */
  uint16_t (*dbfUnlock)(AREAP, uint32_t recNo);            /* 74 */
  uint16_t (*dbfSetPassword)(AREAP, uint8_t* password);    /* 75 */
  uint16_t (*dbfEncryptDbf)(AREAP);                        /* 76 */
  uint16_t (*dbfDecryptDbf)(AREAP);                        /* 77 */
  uint16_t (*customKey)(AREAP, const char* tagName, int add); /* 78, not exported */
  uint16_t (*deleteOrderByName)(AREAP, const char* name);  /* 79, not exported */
  int32_t (*dbfUpdateCustomHeader)(AREAP);                 /* 80 */
  int32_t (*dbfHandleCount)(AREAP);                        /* 81 */
  void (*dbfHandles)(AREAP, int* out, int size);           /* 82: writes at most size cells */
} DRIVERFUNCTABLE;

/* The host's callback table, handed to LoadFuncTable and kept for the life of
 * the driver. The driver never writes to it. The callbacks that take a field
 * name work on the task's current area, which may be served by the other
 * driver: through them a driver reads such an area's fields. */
typedef struct COREFUNCTABLE {
  const char* (*findChar)(const char* text, int ch);                          /* 0 */
  void (*keyRaise)(uint8_t* key, int16_t length, int charKey, TASKSTATE*);    /* 1 */
  void (*keyLower)(uint8_t* key, int16_t length, int charKey, TASKSTATE*);    /* 2 */
  int16_t (*compareKeys)(const uint8_t* a, const uint8_t* b, int16_t length,
                         int oem, int charKey, TASKSTATE*);                  /* 3 */
  void* (*allocate)(uint32_t size);                                           /* 4 */
  void* (*reallocate)(void* block, uint32_t size);                            /* 5 */
  const char* (*fieldTypeText)(const char* fieldName);                        /* 6 */
  void (*getRecord)(uint8_t* buffer);                                         /* 7 */
  uint8_t* (*fieldData)(const char* fieldName);                               /* 8 */
  int (*setAreaFilter)(const char* text);                                     /* 9 */
  const char* (*fieldNameByRef)(int32_t fieldRef);                            /* 10 */
  const char* (*orderKeyText)(void);                                          /* 11 */
  const char* (*orderNameText)(void);                                         /* 12 */
  int32_t (*countRecords)(void);                                              /* 13 */
  int16_t (*fieldLogical)(const char* fieldName);                             /* 14 */
  int (*openProductionIndex)(int);                                            /* 15 */
  int16_t (*rateExpression)(const char* expression);                          /* 16 */
  int16_t (*queryLevel)(void);                                                /* 17 */
  TASKSTATE* (*taskState)(void);                                              /* 18 */
  /* The value of a field as the area's own driver hands it out (dbfGetValue,
   * in the type the value cell asks for; a text needs 1024 bytes at data.ptr);
   * 0 when there is no such field. */
  uint16_t (*fieldValue)(const char* fieldName, VALUE* value);              /* 19 */
  int16_t (*fieldCount)(void);                                                /* 20 */
  int16_t (*fieldDecimals)(const char* fieldName);                            /* 21 */
  int16_t (*fieldWidth)(const char* fieldName);                               /* 22 */
  int16_t (*areaOfAlias)(const char* alias);                                  /* 23 */
  void (*reportError)(int32_t errorNumber, const char* text);                 /* 24 */
  void (*childEnd)(DBRELINFO*);                                               /* 25 */
  void (*childStart)(DBRELINFO*);                                             /* 26 */
  void (*childSync)(DBRELINFO*);                                              /* 27 */
  void (*childForce)(DBRELINFO*);                                             /* 28 */
  void (*release)(void* block);                                               /* 29 */
  int (*setQueryText)(const char* expression);                                /* 30 */
  /* The number (from 1) of the field of that name, or of that short name
   * when the table has long field names; 0 when there is none. */
  int16_t (*fieldNumber)(const char* fieldName);                              /* 31 */
  void (*reportCode)(int32_t errorNumber);                                    /* 32 */
  const char* (*memoText)(const char* fieldName, int);                        /* 33 */
  const char* (*descendText)(void* cell, const char* text);                   /* 34 */
  const char* (*resourceText)(int32_t number);                                /* 35 */
} COREFUNCTABLE;

/* The four plain exports of a driver library. */
typedef const DRIVERFUNCTABLE* (*GetFuncTableFn)(void);
typedef void (*LoadFuncTableFn)(const COREFUNCTABLE* core, const char* udfFolder);
typedef int32_t (*FreeFuncTableFn)(void);
typedef int32_t (*IsServerLoadedFn)(int32_t);

#ifdef __cplusplus
}
#endif

#endif
