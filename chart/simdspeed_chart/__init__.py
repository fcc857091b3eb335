"""simdspeed-chart: draws, or tables, the speedup or core cycles of every
simdspeed row against its working set, for one run or several side by side.

Reads the JSON that simdspeed-stats writes (--benchmark_format=json, or
--benchmark_out=F --benchmark_out_format=json) and draws one small panel per
row: every repetition as a dot, the median of each size joined by a line, a
dashed line where packed and scalar code are equally fast, and the machine's
data caches as faint vertical lines. A footer names the processor and compiler
of every run drawn.

Given several files (two machines, two builds, two compilers), it draws them in
the same panels, side by side at each size, one colour per run, each run named
by its machine (processor and compiler, from the file's structured object) or by its
--label. Runs that all share one machine are numbered instead, "run 1", "run 2",
..., and the machine is named once, with each run's file. A row or size that
only some of the files hold is drawn where it is.

Where a file holds a row's wider forms (ROW/bits:256/..., ROW/bits:512/...), each
panel draws the 128-, 256- and 512-bit forms as series of their own, "128-bit",
"256-bit" and "512-bit" in the legend: with one run, each width in its own colour,
marker and line; with several, the runs in their colours and the widths by marker
and line. A width drawn at which a row has no form, or at some sizes none, is
marked as such at the top right of its panel, and so is a form's note (a 512-bit
form that is another instruction), as simdspeed-stats tells them in its structured
object ("simdspeed": its "absent" forms and its "forms"' notes); the footer says
which widths the machine offers ("widths") and the missing forms and notes of the
rows and widths drawn.

Where a file holds compiled forms (ROW/compiled/bits:W/...: a row's scalar loop
as the compiler vectorised it at that width), each panel draws them as series of
their own, "128-bit compiled" and so on, apart from the hand-written forms: hollow
diamonds on a fine dotted line, in the width's colour; a compiled loop that the
build recorded as not vectorised at its width (the object's "compiled") is marked
in its panel and named in the footer.

Under the median, each figure of 3 repetitions or more has an interval meant to
hold the next run's median (90%): a thin bar through each median, "3.710 [3.650,
3.780]" in the table; one wider than 10% of its median is ringed in the chart and
marked "~" in the table; of two runs or more, the table says which ratios' runs
differ beyond their noise (their intervals do not overlap) and counts them. The
threads chart and table have the same of each figure on T threads; their runs on
lines of their own, a later run's figure says whether it differs from the first's.

Given --pool and 3 files or more, the processes of one run of one selection on one
machine and build, it reads them as one run: each figure the median of the
processes' medians, its interval the lowest to the highest of the K processes'
medians, which holds the next process's median (K-1)/(K+1) of the time whatever
their spread (67% with 5 processes: run 19 for 90%; from 39 on, the j-th lowest to
the j-th highest that hold 90%), none where fewer than 3 processes have the
figure; every process's repetitions as dots; the table's title and the chart's
footer say so.

Points whose repetitions ran in two modes are ringed in every chart and listed under
every table; a partial file (an interrupted run's) is named as such in the footer,
under the table and on standard error.

Where a file holds rows on several threads at once (simdspeed-stats
--simdspeed_threads=1,2,4: ROW/elements:N/threads:T), --metric threads draws
them against the thread count instead: for each row, its aggregate packed and
scalar rates above (log scale) and the speedup below, one line per working set,
named by the cache level that simdspeed-stats chose it for (the object's "sizes";
by its bytes where the file does not say), the one-thread point being the row's
own benchmark at that size. The working-set chart stays what it is whatever the
file holds, so that both are drawn from one run.

A file without the structured object (an earlier simdspeed-stats') is read for its
benchmarks, its machine named by the context's fields; the chart says on standard
error which of the notes only the object holds it lacks (the sizes' levels, the
widths, the forms' notes, the missing forms) and names none of them.

    simdspeed-chart RUN.json [RUN.json ...] [--label TEXT ...] [--metric speedup|cycles|threads]
                    [--output chart.png] [--output chart.svg] [--title TEXT] [--statistic median|best]
    simdspeed-chart RUN.json [RUN.json ...] [--label TEXT ...] [--metric speedup|cycles|threads] --table
                    [--table-format text|csv|json|markdown] [--statistic median|best]
    simdspeed-chart RUN.json [RUN.json ...] [--label TEXT ...] --html PAGE.html [--title TEXT]
                    [--statistic median|best] [--inspect PROGRAM]
    simdspeed-chart --pool PROCESS.json PROCESS.json PROCESS.json [...] [--metric speedup|cycles]
                    [--output ... | --table ... | --html PAGE.html]

  --label TEXT      names a run: one per file, in the files' order (default: the
                    run's processor and compiler, or its number where all runs
                    share them)
  --metric speedup  the packed/scalar speedup (the default), of each width
  --metric cycles   core cycles per element, packed and scalar side by side
                    (SSE_cycles_per_element, NON_cycles_per_element and a wider form's
                    packed_cycles_per_element; in a file without them, per block and
                    per step over their elements, by the rows' shapes that the file
                    tells), one kind of value axis for every panel
  --metric threads  each row on 1, 2, 4, ... threads: the aggregate rates (SSE and
                    NON, threads x 10^8 element operations over the phase's time
                    from the threads' common start to the last end) and the speedup
  --output PATH     the chart to write, .png or .svg by its name; may be repeated
                    (default: simdspeed-chart.png and simdspeed-chart.svg here). The
                    files take their names only once all are drawn whole: a run that
                    fails leaves those of an earlier run as they were
  --title TEXT      the chart's title
  --table           prints a table instead of drawing (as text unless --table-format
                    says csv, json or markdown), and writes no
                    file: under a line naming the metric and its unit, each run's
                    median at every row and size and, with several runs, each
                    later run's median over the first run's. Where a file holds
                    wider forms: each width's median, for the speedup each wider
                    width's over the 128-bit one (256/128, 512/128: the median of
                    over_128, both rates of the same repetition), "none" where
                    the row has no form of that width at that size, and what the
                    file says of the widths above the columns. With --metric
                    threads: a line per row, size, thread count and run, with the
                    median aggregate rates, the speedup, each phase's scaling
                    (SSE_scaling, NON_scaling: its aggregate rate over one
                    thread's) and each phase's aggregate bytes per second
  --table-format F  the table as text (the default: within 120 columns, in blocks by
                    run where it is wider), csv (one header), json (an object of the
                    runs and the rows) or markdown (a pipe table); chart.md
  --statistic S     what the lines and the table quote of each benchmark's
                    repetitions: median (the default) or best, the best repetition
                    with every figure from it (simdspeed-stats' _best aggregate, or
                    the repetition with the lowest packed cycles per element); either
                    way a wider form's speedup is the 128-bit one quoted times its
                    over_128, a compiled form's the hand-written one quoted at its
                    width over its packed_over_compiled
  --html PAGE       writes one self-contained HTML page instead of drawing: a
                    summary from the figures, the speedup and cycles charts as
                    SVG, the working-set table, a section per row (its panel,
                    figures and compiled forms), where every file holds rows on
                    threads their chart and table (whatever --metric says), each
                    run's machine, widths, missing forms, compiled record and
                    notes; no script and nothing fetched, written whole or not at
                    all (chart.md)
  --inspect PROGRAM with --html: each row's section also shows its timed loops in
                    PROGRAM (a simdspeed or simdspeed-stats build) as
                    simdspeed-inspect shows them, llvm-mca's prediction beside
                    the cycles the first input measured (simdspeed-inspect:
                    beside PROGRAM, beside this command or on the PATH)
  --pool            the inputs (3 or more) are the processes of one run of one
                    selection, one machine and build (else refused): charted,
                    tabled or paged as one run, each figure the median of the
                    processes' medians, its interval their lowest to highest,
                    which holds the next process's median (K-1)/(K+1) of the
                    time (67% of 5 processes: run 19 for 90%; docs/intervals.md);
                    no --label, --statistic best or --metric threads
  --version         the project's version, which CMake writes into the chart it
                    builds (the source tree's says it has none)

Exit status, as simdspeed-stats': 0 when done; 2 for bad arguments or input (a
file that cannot be read, is not simdspeed-stats JSON, has no cycle counters for
--metric cycles, or no benchmarks on several threads for --metric threads) or an
output whose place takes no file (no such directory, a directory, no permission);
1 when a chart or the table could not be written whole (a full disk, a standard
output that is closed or full).

Drawing needs matplotlib (Debian: python3-matplotlib); --table needs only Python.
chart.md, in docs/ of the source tree and share/doc/simdspeed of the installation,
says how to read the charts and tables.
"""
