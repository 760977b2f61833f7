# Drawn by vigil simulate; run gnuplot on this file in its folder to draw the charts again.
set terminal pngcairo size 900,520 font 'DejaVu Sans,11' noenhanced
set border lw 1 lc rgb '#5b6270'
set grid lc rgb '#e3e6eb'
set key below horizontal box opaque
set style fill transparent solid 0.18 noborder

set output 'stage.png'
set title 'Stage reached over play time'
set xlabel 'hours of play'
set ylabel 'stage number'
unset logscale y
set yrange [0:*]
set xrange [0:*]
plot 'runs_stage.dat' using 1:2 with steps lc rgb '#c5cad3' lw 1 title 'each run', \
     'curves_0.dat' using 1:2:4 with filledcurves lc rgb '#3b6ea8' title 'optimal: 10th to 90th percentile', \
     'curves_0.dat' using 1:3 with steps lw 2.5 lc rgb '#3b6ea8' title 'optimal: median'

set output 'coins.png'
set title 'Coins over play time'
set xlabel 'hours of play'
set ylabel 'coins held'
unset logscale y
set yrange [0:*]
set xrange [0:*]
plot 'runs_coins.dat' using 1:2 with lines lc rgb '#c5cad3' lw 1 title 'each run', \
     'curves_0.dat' using 1:5:7 with filledcurves lc rgb '#3b6ea8' title 'optimal: 10th to 90th percentile', \
     'curves_0.dat' using 1:6 with lines lw 2.5 lc rgb '#3b6ea8' title 'optimal: median'

set output 'dps.png'
set title 'The knight against the enemies, stage by stage (first cycle)'
set xlabel 'stage number'
set ylabel 'damage per second / HP (log scale)'
set logscale y
set yrange [*:*]
set xrange [0.5:*]
plot 'stages_0.dat' using 1:2 with linespoints pt 7 ps 0.8 lw 2.5 lc rgb '#3b6ea8' title 'knight DPS (median)', \
     'stages_0.dat' using 1:3 with linespoints pt 5 ps 0.7 lw 1.5 dt 2 lc rgb '#3b6ea8' title 'enemy HP (median)', \
     'stages_0.dat' using 1:4 with points pt 9 ps 1.2 lc rgb '#3b6ea8' title 'boss HP'

set output 'deaths.png'
set title 'Deaths per stage (first cycle)'
set xlabel 'stage number'
set ylabel 'deaths'
unset logscale y
set yrange [0:*]
set xrange [0.5:*]
set boxwidth 0.7
set style fill solid 0.75 noborder
plot 'stages_0.dat' using ($1+0):5 with boxes lc rgb '#3b6ea8' title 'optimal: median', \
     'stages_0.dat' using ($1+0):6 with points pt 2 ps 1 lc rgb '#5b6270' title 'optimal: 90th percentile'
