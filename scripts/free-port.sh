# Sourced: `free_port NAME` sets NAME to a TCP port on 127.0.0.1 that nothing listens on and that
# this shell has not handed out before. The port lies below the kernel's ephemeral range: outgoing
# connections take their local ports from that range, so a port chosen there can be taken by one
# between the choice and the server's bind.
free_port() {
  # Names of their own, so that the caller's variable is never one of them.
  local free_port_low free_port_rest free_port_try
  read -r free_port_low free_port_rest </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null ||
    free_port_low=32768
  ((free_port_low > 11000)) || free_port_low=32768
  while :; do
    free_port_try=$((10000 + RANDOM % (free_port_low - 10000)))
    [[ " ${free_ports_taken:-} " == *" $free_port_try "* ]] && continue
    (echo >/dev/tcp/127.0.0.1/$free_port_try) 2>/dev/null && continue
    free_ports_taken="${free_ports_taken:-} $free_port_try"
    printf -v "$1" '%s' "$free_port_try"
    return
  done
}
