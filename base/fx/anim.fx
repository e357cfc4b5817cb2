fx anim/spark { { delay 0 duration 0.5 } }
