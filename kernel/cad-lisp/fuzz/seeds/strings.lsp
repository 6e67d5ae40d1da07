(strcat "a" (itoa 12) (rtos 3.25 2 2) (substr "hello" 2 3))
